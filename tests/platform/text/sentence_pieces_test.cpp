/*
 * Checks how a sentence is cut at white space into words, which pieces count as words, and how
 * UTF-8 is decoded and written, broken input included.
 */
#include "platform/text/sentence_pieces.hpp"

#include <gtest/gtest.h>

#include "platform/text/utf8.hpp"

namespace quillora {
namespace {

TEST(SentencePieces, OneWordPerWhiteSpacePieceWithALetterDigitOrAmpersand) {
    // Punctuation attached to a word stays with it, as in $21,” while the lone dash, emoji and
    // exclamation mark are dropped.
    EXPECT_EQ(
        SentenceWordPieces("\u201cI can\u2019t pay $21,\u201d she said \u2014 twice\u2026 \U0001F600 !"),
        (std::vector<std::string>{"\u201cI", "can\u2019t", "pay", "$21,\u201d", "she", "said",
                                  "twice\u2026"}));
    // No-break, ideographic and em spaces separate words just as tab and newline do.
    EXPECT_EQ(SentenceWordPieces("caf\u00e9\u00a0au\u3000lait\u2003\u4f60\u597d\tR&D\n"),
              (std::vector<std::string>{"caf\u00e9", "au", "lait", "\u4f60\u597d", "R&D"}));
    EXPECT_TRUE(SentenceWordPieces(" ... \u2014 ").empty());
}

TEST(SentencePieces, PunctuationAloneIsNotAWord) {
    for (const char* piece :
         {"-", "\u2014", "...", "\u2026", "\u201c\u201d", "'", "?!", "\U0001F44D", "\u00bf", "\xff\xfe"})
        EXPECT_FALSE(IsWord(piece)) << piece;
    for (const char* piece : {"a", "7", "&", "\u00e9", "\u4f60", "x-ray", "'twas"})
        EXPECT_TRUE(IsWord(piece)) << piece;
}

// A broken sequence gives one replacement per byte it stops at; an encoded surrogate, well
// formed as bytes, is one replacement.
TEST(Utf8, MalformedTextComesOutAsReplacements) {
    const std::string text = "a\xc3\xa9\xe2\x80 \xf0\x9f\x98\x80\xed\xa0\x80";
    std::vector<char32_t> codes;
    // NextCodePoint moves the index itself, so it must advance on broken bytes too or this loop
    // would never end.
    for (std::size_t at = 0; at < text.size();) codes.push_back(NextCodePoint(text, at));
    EXPECT_EQ(codes, (std::vector<char32_t>{'a', 0xE9, 0xFFFD, 0xFFFD, ' ', 0x1F600, 0xFFFD}));
    std::string back;
    for (char32_t c : {char32_t{'a'}, char32_t{0xE9}, char32_t{0x4F60}, char32_t{0x1F600}})
        AppendUtf8(back, c);
    EXPECT_EQ(back, "a\u00e9\u4f60\U0001F600");
    EXPECT_EQ(Utf8SequenceLength(0xF0), 4u);
    // A stray continuation byte counts as a sequence of one.
    EXPECT_EQ(Utf8SequenceLength(0x80), 1u);
}

}  // namespace
}  // namespace quillora
