/*
 * Converts between UTF-8 bytes and code points. NextCodePoint walks a text through the caller's
 * index, which moves by at least one byte per call, so a loop over broken input still ends.
 * AppendUtf8 goes the other way and checks nothing: a surrogate is encoded like any other value.
 */
#include "platform/text/utf8.hpp"

#include <array>

namespace quillora {

namespace {
constexpr char32_t Replacement = 0xFFFD;

}  // namespace

// Decodes the code point at `at` and moves past it. Malformed bytes come out one at a time as
// U+FFFD, which counts as a symbol.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    // The caller must make sure that at lies inside the text.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        value = lead & 0x07;
    } else {
        return Replacement;
    }
    if (at + std::size_t(length) > text.size()) return Replacement;
    for (int i = 0; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + std::size_t(i)]);
        // By now at is just past the lead byte, so the bytes behind it are decoded afresh by the
        // next call.
        if ((next & 0xC0) != 0x80) return Replacement;
        value = value << 6 | (next & 0x3F);
    }
    at += std::size_t(length);
    // Indexed by the number of continuation bytes. C0 80 has one and decodes to 0, below 0x80, so
    // it is overlong; such a complete sequence is passed whole and gives one U+FFFD.
    constexpr std::array<char32_t, 4> Smallest = {0, 0x80, 0x800, 0x10000};
    if (value < Smallest[std::size_t(length)] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return Replacement;
    return value;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace quillora
