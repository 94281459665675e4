#pragma once

// The lesson's vocabulary and phrases as the sentence rows find them: which stretches of a
// sentence are one of its words or phrases (to underline them, and open the entry on a tap),
// and which entry a word of a result is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lesson/lesson_records.hpp"

namespace quillora {

// One entry: a word of `vocabularies` or a phrase of `highlights`, by its index in that list.
struct VocabularyEntry {
    enum class Kind { Word, Phrase };
    Kind kind = Kind::Word;
    std::size_t index = 0;
    bool operator==(const VocabularyEntry&) const = default;
};

// A stretch of a sentence, in bytes of its text, that is an entry.
struct VocabularyMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    VocabularyEntry entry;
    bool operator==(const VocabularyMatch&) const = default;
};

class VocabularyIndex {
public:
    VocabularyIndex() = default;
    static VocabularyIndex Of(const LessonData& data);

    bool Empty() const { return entries_.empty(); }
    // Where the entries occur in `text`: whole words, letter case aside, a word of an entry also
    // found with a regular ending ("settle in" in "settling in", "box" in "boxes"). Where two
    // occurrences overlap the one that starts first is kept, of those the longer.
    std::vector<VocabularyMatch> Matches(std::string_view text) const;
    // The word entry that is `word` (a result's word), in the same sense.
    std::optional<VocabularyEntry> WordEntry(std::string_view word) const;

    // The words of a text as the matching sees them: letters and digits, an apostrophe inside a
    // word ("I'm"), lower case.
    struct Token {
        std::string folded;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    static std::vector<Token> Tokens(std::string_view text);
    // Whether a word of a text is a word of an entry, a regular ending aside.
    static bool SameWord(std::string_view textWord, std::string_view entryWord);

private:
    struct Entry {
        VocabularyEntry entry;
        std::vector<std::string> words;
    };
    // Two letters of the first word: every regular form of a word keeps them.
    static std::string Key(std::string_view firstWord);
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<std::size_t>> byKey_;
};

}  // namespace quillora
