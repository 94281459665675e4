#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillora::scorer {

// The pronouncing dictionary, read once and shared read-only by every decoder: a decoder
// loading all 134,000 words itself costs 0.1 s and over 20 MB, so each one is given only the
// words of the sentences it meets (see Decoder::Know).
class Lexicon {
public:
    // Reads a dictionary of lines "word PH ON ES", alternatives spelled "word(2)".
    static std::shared_ptr<const Lexicon> Load(const std::filesystem::path& path, std::string* error);

    // Every pronunciation of `word` in dictionary order (the first is the main one), or null.
    const std::vector<std::string>* Find(std::string_view word) const;

    std::size_t Size() const { return entries_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::vector<std::string>, Hash, std::equal_to<>> entries_;
};

// "read(2)", the dictionary's and the decoder's name of the second pronunciation, is "read".
std::string_view WithoutAlternativeMark(std::string_view name);

// A word as the decoder is to know it: its name there and its pronunciations.
struct Pronunciation {
    std::string word;
    std::vector<std::string> phones;
};

// Finds how to say one spoken word: from the dictionary, else without quoting apostrophes
// ("'hello'", "students'"), else from the synthesiser's letter-to-sound rules mapped onto the
// dictionary's phone set ("zorblax", "quillora"). Always gives at least one pronunciation.
Pronunciation Pronounce(const Lexicon& lexicon, std::string_view spoken);

// The synthesiser's phones for a word, in the dictionary's phone set; empty when it has none.
// The synthesiser is one per process and not thread-safe: calls are serialised.
std::vector<std::string> SynthesiserPhones(std::string_view word);

}  // namespace quillora::scorer
