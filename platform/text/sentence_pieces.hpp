#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// How a sentence is cut into the words that get a score each. The scorer scores by it and the
// app colours the words of a result by it, so both sides agree on which score is whose.

// White space: ASCII blanks, tabs and line breaks and the Unicode spaces (no-break, en/em and
// the other typographic spaces, line and paragraph separators, the ideographic space).
bool IsTextSpace(char32_t c);

// What a character is to a reader. Every non-ASCII code point outside the punctuation, symbol
// and emoji blocks is taken for a letter, so words of any script count as words.
enum class TextCharKind { Letter, Digit, Apostrophe, Mark, Ampersand, Percent, Currency, Separator };
TextCharKind ClassifyTextChar(char32_t c);

// The sentence cut at white space, pieces as written (punctuation attached stays).
std::vector<std::string> SplitAtWhiteSpace(std::string_view sentence);

// Whether a piece is a word: it holds a letter of any script, an ASCII digit or an ampersand.
// Pieces of punctuation or symbols alone (dashes, quotes, an ellipsis, emoji) are not words.
bool IsWord(std::string_view piece);

// The words of a sentence in order, one per score of the scorer's reply.
std::vector<std::string> SentenceWordPieces(std::string_view sentence);

}  // namespace quillora
