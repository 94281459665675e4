/*
 * Cuts a sentence at white space and keeps the pieces that hold something readable.
 * SentenceWordPieces takes the pieces of SplitAtWhiteSpace and drops those IsWord refuses, and
 * IsWord asks ClassifyTextChar about one code point after another. Text is read through
 * NextCodePoint, which turns malformed bytes into U+FFFD; that lies in a symbol range, so broken
 * bytes alone make no word.
 */
#include "platform/text/sentence_pieces.hpp"

#include <array>

#include "platform/text/utf8.hpp"

namespace quillora {
namespace {

// 0x02BC lies in none of the symbol ranges and would pass for a letter without this test.
bool IsApostrophe(char32_t c) {
    return c == '\'' || c == '`' || c == 0xB4 || c == 0x2018 || c == 0x2019 || c == 0x201B || c == 0x2032 ||
           c == 0x02BC;
}

// Other currency signs, such as 0x20A9, end as Separator through the symbol ranges.
bool IsCurrency(char32_t c) { return c == '$' || c == 0xA3 || c == 0xA5 || c == 0x20AC; }

// Punctuation and symbol blocks; every other non-ASCII code point is taken for a letter, so
// words of any script count as words.
bool IsSymbolCode(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    // Both bounds are inclusive. The gaps matter: 0xAA, 0xB5 and 0xBA stay letters, and so do the
    // full-width A to Z at 0xFF21 to 0xFF3A.
    static constexpr std::array<Range, 17> Symbols = {{
        {0x80, 0xA9},
        {0xAB, 0xB4},
        {0xB6, 0xB9},
        {0xBB, 0xBF},
        {0xD7, 0xD7},
        {0xF7, 0xF7},
        {0x2000, 0x2BFF},  // general punctuation, currency, letterlike, arrows, maths, shapes
        {0x2E00, 0x2E7F},  // supplemental punctuation
        {0x3000, 0x303F},  // CJK symbols and punctuation
        {0xFE00, 0xFE6F},  // variation selectors, vertical and small forms
        {0xFEFF, 0xFEFF},  // byte order mark
        {0xFF01, 0xFF0F},
        {0xFF1A, 0xFF20},
        {0xFF3B, 0xFF40},
        {0xFF5B, 0xFF65},
        {0xFFF0, 0xFFFF},    // specials, the replacement character among them
        {0x1F000, 0x1FAFF},  // emoji and pictographs
    }};
    for (const Range& range : Symbols)
        if (c >= range.first && c <= range.last) return true;
    return c >= 0xE0000;
}

bool IsCombiningMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF);
}

}  // namespace

bool IsTextSpace(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The first match wins, so the order counts: 0x2019 and 0x20AC also lie in a symbol range and
// would otherwise end as Separator.
TextCharKind ClassifyTextChar(char32_t c) {
    if (IsApostrophe(c)) return TextCharKind::Apostrophe;
    if (IsCurrency(c)) return TextCharKind::Currency;
    if (c == '&') return TextCharKind::Ampersand;
    if (c == '%') return TextCharKind::Percent;
    if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19)) return TextCharKind::Digit;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return TextCharKind::Letter;
    if (c < 0x80) return TextCharKind::Separator;
    // Goes before the symbol test because 0x20D0 to 0x20FF lies in both.
    if (IsCombiningMark(c)) return TextCharKind::Mark;
    return IsSymbolCode(c) ? TextCharKind::Separator : TextCharKind::Letter;
}

std::vector<std::string> SplitAtWhiteSpace(std::string_view sentence) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t at = 0; at < sentence.size();) {
        const std::size_t start = at;
        const char32_t c = NextCodePoint(sentence, at);
        if (IsTextSpace(c)) {
            // Blanks in a row, or at either end, yield no empty piece.
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            // Copies the original bytes rather than the decoded value, so malformed ones come
            // through unchanged.
            current.append(sentence.substr(start, at - start));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

bool IsWord(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size();) {
        const TextCharKind kind = ClassifyTextChar(NextCodePoint(piece, at));
        // One such character is enough: "50%" and "&" are words, "%" and "—" are not.
        if (kind == TextCharKind::Letter || kind == TextCharKind::Digit || kind == TextCharKind::Ampersand)
            return true;
    }
    return false;
}

std::vector<std::string> SentenceWordPieces(std::string_view sentence) {
    std::vector<std::string> words;
    for (std::string& piece : SplitAtWhiteSpace(sentence))
        if (IsWord(piece)) words.push_back(std::move(piece));
    return words;
}

}  // namespace quillora
