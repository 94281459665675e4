#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillora {

// The length of the UTF-8 sequence a lead byte starts; a byte that cannot start one counts as
// one byte of its own, so broken text from the network never stops a walk through it.
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

// Decodes the code point at `at` and moves past it. Malformed bytes come out one at a time as
// U+FFFD (overlong forms, surrogates and values past U+10FFFF too).
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// Appends `c` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The length of the longest start of `text` of at most `maxBytes` bytes that does not end inside
// a UTF-8 sequence (a text cut there stays valid where it was valid; broken text is cut at
// `maxBytes`).
constexpr std::size_t Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    for (std::size_t back = 0; back < 4 && back <= maxBytes; ++back) {
        const std::size_t end = maxBytes - back;
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) return end;
    }
    return maxBytes;
}

}  // namespace quillora
