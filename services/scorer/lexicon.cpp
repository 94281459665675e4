/*
 * Finds the phones of a word, first in a dictionary file and otherwise through espeak-ng. Load
 * reads the file into a map that is not changed afterwards, which is why it can be shared as const
 * between threads. Pronounce tries the word as given, then without its outer apostrophes, then
 * SynthesiserPhones, whose espeak names MapPhone turns into dictionary phones. The synthesiser is
 * process-wide state, set up on first use and guarded by one mutex.
 */
#include "services/scorer/lexicon.hpp"

#include <espeak-ng/speak_lib.h>

#include <fstream>
#include <mutex>

namespace quillora::scorer {
namespace {

// Returns a view into `text`, valid only as long as the caller's buffer. The carriage return is in
// the set so that files with Windows line ends leave no stray character on the last phone.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// One synthesiser phoneme may stand for several dictionary phones, parted by a blank: "A@" gives
// "AA R", which SplitPhones later makes into two.
struct PhoneMapping {
    std::string_view synthesiser;
    std::string_view dictionary;
};

// The synthesiser's American English phoneme names and the dictionary phones nearest them.
constexpr PhoneMapping PhoneMappings[] = {
    {"a", "AE"},  {"a#", "AH"},    {"aa", "AE"},     {"A", "AA"},      {"A:", "AA"},   {"A@", "AA R"},
    {"0", "AA"},  {"0#", "AA"},    {"O", "AO"},      {"O:", "AO"},     {"O@", "AO R"}, {"o@", "AO R"},
    {"o", "OW"},  {"oU", "OW"},    {"oU#", "OW"},    {"V", "AH"},      {"VR", "ER"},   {"@", "AH"},
    {"@2", "AH"}, {"@5", "AH"},    {"@L", "AH L"},   {"@-", "AH"},     {"3", "ER"},    {"3:", "ER"},
    {"E", "EH"},  {"E:", "EH"},    {"E2", "EH"},     {"E#", "EH"},     {"e@", "EH R"}, {"eI", "EY"},
    {"I", "IH"},  {"I:", "IY"},    {"I#", "IH"},     {"I2", "IH"},     {"IR", "IH R"}, {"i", "IY"},
    {"i:", "IY"}, {"i@", "IY AH"}, {"i@3", "IH R"},  {"U", "UH"},      {"U@", "UH R"}, {"u", "UW"},
    {"u:", "UW"}, {"aI", "AY"},    {"aI@", "AY ER"}, {"aI3", "AY ER"}, {"aU", "AW"},   {"aU@", "AW ER"},
    {"OI", "OY"}, {"p", "P"},      {"b", "B"},       {"t", "T"},       {"t#", "T"},    {"?", "T"},
    {"d", "D"},   {"d#", "D"},     {"k", "K"},       {"g", "G"},       {"x", "K"},     {"f", "F"},
    {"v", "V"},   {"T", "TH"},     {"D", "DH"},      {"s", "S"},       {"z", "Z"},     {"S", "SH"},
    {"Z", "ZH"},  {"h", "HH"},     {"m", "M"},       {"n", "N"},       {"n-", "AH N"}, {"N", "NG"},
    {"l", "L"},   {"r", "R"},      {"r-", "R"},      {"w", "W"},       {"j", "Y"},     {"tS", "CH"},
    {"dZ", "JH"}, {"C", "HH"},
};

// A name missing from the table loses characters from its end until a prefix is known: "aI#" is
// not there, "aI" is, so it gives "AY". Trying the full length first keeps "aI@" ("AY ER") from
// being taken for "aI", whatever the table's order. A name with no known prefix gives an empty
// view and so adds no phone.
std::string_view MapPhone(std::string_view name) {
    // Longest known prefix: "oU#" falls back to "oU" when a variant is missing from the table.
    for (std::size_t length = name.size(); length > 0; --length) {
        const std::string_view prefix = name.substr(0, length);
        for (const PhoneMapping& mapping : PhoneMappings)
            if (mapping.synthesiser == prefix) return mapping.dictionary;
    }
    return {};
}

// Runs of blanks give no empty phones, and empty input gives an empty list. Clamping `end` to the
// size lets the last phone, which has no blank after it, end the loop.
std::vector<std::string> SplitPhones(std::string_view phones) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < phones.size()) {
        const std::size_t end = std::min(phones.find(' ', start), phones.size());
        if (end > start) out.emplace_back(phones.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string JoinPhones(const std::vector<std::string>& phones) {
    std::string out;
    for (const std::string& phone : phones) {
        if (!out.empty()) out.push_back(' ');
        out += phone;
    }
    return out;
}

}  // namespace

// Cuts at the last "(": "read(2)" becomes "read". What stands between the brackets is not checked.
// A name that starts with its only bracket, such as "(abc)", is kept whole, since cutting it would
// leave nothing.
std::string_view WithoutAlternativeMark(std::string_view name) {
    if (name.size() > 3 && name.back() == ')') {
        const std::size_t open = name.rfind('(');
        if (open != std::string_view::npos && open > 0) return name.substr(0, open);
    }
    return name;
}

// Fails with null and a message when the file cannot be opened or yields no entry; `error` may be
// null. A line without a blank, or with nothing but a comment after the word, is skipped and does
// not fail the load.
std::shared_ptr<const Lexicon> Lexicon::Load(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read the pronouncing dictionary " + path.string();
        return nullptr;
    }
    auto lexicon = std::make_shared<Lexicon>();
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trim(line);
        const std::size_t split = text.find_first_of(" \t");
        if (text.empty() || split == std::string_view::npos) continue;
        const std::string_view phones = Trim(text.substr(split));
        // A trailing "#" starts a comment in some dictionaries of this format.
        const std::string_view pronunciation = Trim(phones.substr(0, phones.find('#')));
        if (pronunciation.empty()) continue;
        // The line "read(2) R EH D" is filed under "read", behind what is already there. File
        // order thus becomes the order of the alternatives, and the main pronunciation has to come
        // first in the file.
        auto& entry = lexicon->entries_[std::string(WithoutAlternativeMark(text.substr(0, split)))];
        entry.emplace_back(pronunciation);
    }
    if (lexicon->entries_.empty()) {
        if (error) *error = "the pronouncing dictionary " + path.string() + " is empty";
        return nullptr;
    }
    return lexicon;
}

// The map's transparent hash and comparison let a string_view be looked up without building a
// string. The pointer belongs to the lexicon and is valid while that lives.
const std::vector<std::string>* Lexicon::Find(std::string_view word) const {
    const auto found = entries_.find(word);
    return found == entries_.end() ? nullptr : &found->second;
}

// Asks espeak-ng for the word's phoneme names and maps each to dictionary phones. Only the part
// that touches the library holds the lock; the splitting below works on a local copy.
std::vector<std::string> SynthesiserPhones(std::string_view word) {
    static std::mutex synthesiser;
    static bool ready = false;
    static bool initialised = false;
    const std::string text(word);
    std::string phonemes;
    {
        const std::lock_guard lock(synthesiser);
        if (!initialised) {
            // Set before the attempt, so a failed set-up is not tried again: from then on each
            // call returns an empty list and Pronounce uses its fallback.
            initialised = true;
            // espeak_Initialize returns the sample rate, or a negative value on failure, hence the
            // test for more than 0. DONT_EXIT makes missing voice data an error return; without it
            // the library would end the process.
            ready = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) > 0 &&
                    espeak_SetVoiceByName("en-us") == EE_OK;
        }
        if (!ready) return {};
        // The library moves `cursor` past each clause it has read and sets it to null at the end
        // of the text, which ends the loop.
        const void* cursor = text.c_str();
        // Phoneme names separated by '_', words by blanks; one call per clause.
        while (cursor) {
            // Bits 8 and up of the mode hold the separator character, hence the shift. The low
            // bits stay 0, which asks for espeak's ASCII names, the ones the table lists, and not
            // for IPA.
            const char* clause = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, '_' << 8);
            if (!clause) break;
            if (!phonemes.empty()) phonemes.push_back(' ');
            // Copied at once and under the lock, because the returned text lies in a buffer of the
            // library that the next call overwrites.
            phonemes += clause;
        }
    }
    std::vector<std::string> phones;
    std::size_t start = 0;
    // For the output "h@l'oU" with separators, "h_@_l_'oU", the pieces are "h", "@", "l" and
    // "'oU". The last loses its stress mark, and the result is HH AH L OW.
    while (start < phonemes.size()) {
        const std::size_t end = std::min(phonemes.find_first_of("_ ", start), phonemes.size());
        std::string_view name = std::string_view(phonemes).substr(start, end - start);
        // Stress and syllable marks are not phones.
        while (!name.empty() &&
               (name.front() == '\'' || name.front() == ',' || name.front() == '%' || name.front() == '='))
            name.remove_prefix(1);
        if (!name.empty()) {
            for (std::string& phone : SplitPhones(MapPhone(name))) phones.push_back(std::move(phone));
        }
        start = end + 1;
    }
    return phones;
}

// The word is looked up as given first, so an entry that itself starts or ends with an apostrophe
// wins over the stripped form. The name returned is the form that was found or synthesised:
// "'hello'" comes back as "hello", and callers must use that name from there on.
Pronunciation Pronounce(const Lexicon& lexicon, std::string_view spoken) {
    if (const auto* found = lexicon.Find(spoken)) return {std::string(spoken), *found};
    std::string_view bare = spoken;
    while (!bare.empty() && bare.front() == '\'') bare.remove_prefix(1);
    while (!bare.empty() && bare.back() == '\'') bare.remove_suffix(1);
    // A word made of apostrophes alone would be stripped to nothing; it keeps its spelling so that
    // the entry still has a name.
    if (bare.empty()) bare = spoken;
    if (const auto* found = lexicon.Find(bare)) return {std::string(bare), *found};
    std::vector<std::string> phones = SynthesiserPhones(bare);
    // A word the synthesiser cannot say either still needs a place in the alignment; a lone
    // neutral vowel lets it align and score low instead of failing the whole sentence.
    if (phones.empty()) phones.emplace_back("AH");
    return {std::string(bare), {JoinPhones(phones)}};
}

}  // namespace quillora::scorer
