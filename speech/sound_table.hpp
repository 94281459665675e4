#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// The sounds the scorer names: the pronouncing dictionary's ARPAbet phones, without stress marks.
inline constexpr std::array<std::string_view, 39> ArpabetPhones = {
    "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D", "DH", "EH", "ER", "EY",
    "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M", "N",  "NG", "OW", "OY",
    "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V", "W",  "Y",  "Z",  "ZH"};
bool IsArpabetPhone(std::string_view phone);

// How the word card writes a sound and what it tells a learner about it: each ARPAbet phone's
// KK symbol (the notation this app's learners learned at school) and a tip in Traditional
// Chinese on how to say it. It lives in a file a teacher can edit (assets/kk_sounds.tsv), read
// once at start; a line that cannot be used is left out and named in `problems`, so a typing
// slip costs one sound its symbol, never the card.
class SoundTable {
public:
    static constexpr const char* FileName = "kk_sounds.tsv";

    struct Sound {
        std::string kk;
        std::string tip;  // may be empty
    };

    // Lines of `ARPAbet<TAB>KK<TAB>tip`; blank lines and lines starting with '#' are notes.
    static SoundTable Parse(std::string_view text, std::vector<std::string>* problems = nullptr);
    // The file read whole; an empty table (with a problem) when it cannot be read.
    static SoundTable Read(const std::filesystem::path& file, std::vector<std::string>* problems = nullptr);

    // The table the app's screens use: the one installed at start (empty until then).
    static const SoundTable& App();
    static void InstallForApp(SoundTable table);

    // None for a phone the table lacks.
    const Sound* Find(std::string_view phone) const;
    // The KK symbol, or the ARPAbet name itself when the table has none (so a sound is never
    // shown as nothing).
    std::string SymbolFor(std::string_view phone) const;
    std::size_t Size() const { return sounds_.size(); }
    // The phones in the table, in ARPAbet order.
    std::vector<std::string> Phones() const;

private:
    std::map<std::string, Sound, std::less<>> sounds_;
};

}  // namespace quillora
