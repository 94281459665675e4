#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora::scorer {

// One scored word of a sentence: the piece of text as the learner saw it, and what a reader
// says for it, as lower-case dictionary-style words. "21st" is said "twenty first", "Dr." is
// "doctor", "well-known" is "well known", "don’t" is "don't".
struct SentenceWord {
    std::string written;
    std::vector<std::string> spoken;
};

// The sentence cut at white space: ASCII blanks, tabs and line breaks and the Unicode spaces
// (no-break, en/em and the other typographic spaces, line and paragraph separators, the
// ideographic space).
std::vector<std::string> SplitAtWhiteSpace(std::string_view sentence);

// Whether a piece of the sentence is a word, i.e. holds a letter of any script (accented
// letters, CJK and so on), an ASCII digit or an ampersand. Pieces of punctuation or symbols
// alone (dashes, quotes, an ellipsis, emoji) are not words and get no score.
bool IsWord(std::string_view piece);

// What a reader says for one word (see SentenceWord). Never empty for a word.
std::vector<std::string> SpokenForm(std::string_view word);

// The words of a sentence in order, each with its spoken form.
std::vector<SentenceWord> SentenceWords(std::string_view sentence);

}  // namespace quillora::scorer
