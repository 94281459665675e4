#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillora::scorer {

// Decodes the code point at `at` and moves past it. Malformed bytes come out one at a time as
// U+FFFD (overlong forms, surrogates and values past U+10FFFF too).
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// Appends `c` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace quillora::scorer
