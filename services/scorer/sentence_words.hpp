#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/sentence_pieces.hpp"

namespace quillora::scorer {

// One scored word of a sentence: the piece of text as the learner saw it, and what a reader
// says for it, as lower-case dictionary-style words. "21st" is said "twenty first", "Dr." is
// "doctor", "well-known" is "well known", "don’t" is "don't".
struct SentenceWord {
    std::string written;
    std::vector<std::string> spoken;
    // Other common ways of saying it, each accepted as well: "2015" is also "two thousand
    // fifteen", "7:30" "half past seven", "$4.50" "four fifty", "250" "two hundred and fifty".
    std::vector<std::vector<std::string>> alternatives;
};

// Which pieces of a sentence are words (SplitAtWhiteSpace, IsWord) is the rule the app shares:
// platform/text/sentence_pieces.hpp.

// What a reader says for one word (see SentenceWord). Never empty for a word.
std::vector<std::string> SpokenForm(std::string_view word);

// Every common way of saying it, SpokenForm first (at most 8).
std::vector<std::vector<std::string>> SpokenForms(std::string_view word);

// The words of a sentence in order, each with its spoken form.
std::vector<SentenceWord> SentenceWords(std::string_view sentence);

}  // namespace quillora::scorer
