#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/render/sdl_handles.hpp"

namespace quillora {

// Breaks `text` into lines no wider than `maxWidth` pixels of `font`. English breaks at
// spaces; Chinese may break between any two characters, except that closing punctuation
// never starts a line and opening punctuation never ends one. A word longer than the line
// is broken between letters. "\n" always breaks. Without `wrap` only "\n" breaks.
// Trailing spaces are dropped from every line.
std::vector<std::string> WrapText(TTF_Font* font, std::string_view text, float maxWidth, bool wrap);

// Width in pixels of one line of text in `font`.
int TextWidth(TTF_Font* font, const std::string& line);

}  // namespace quillora
