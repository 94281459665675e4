#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/render/font_library.hpp"
#include "platform/render/sdl_handles.hpp"

namespace quillora {

// A stretch of a line drawn with one face.
struct TextRun {
    TTF_Font* font = nullptr;
    std::string text;
};

// The line cut where it changes face: the Latin face for what it has glyphs for, the CJK face
// for the rest (Chinese and full-width punctuation always). Blanks stay with the run they are in.
std::vector<TextRun> SplitRuns(const FaceSet& faces, std::string_view line);

// Breaks `text` into lines no wider than `maxWidth` pixels of `faces`. English breaks at
// spaces; Chinese may break between any two characters, except that closing punctuation
// never starts a line and opening punctuation never ends one. A word longer than the line
// is broken between letters. "\n" always breaks. Without `wrap` only "\n" breaks.
// Trailing spaces are dropped from every line.
std::vector<std::string> WrapText(const FaceSet& faces, std::string_view text, float maxWidth, bool wrap);

// Width in pixels of one line of text in `faces`.
int TextWidth(const FaceSet& faces, std::string_view line);

// One line drawn in white on a transparent surface, the runs on one baseline; null when there
// is nothing to draw.
SDL_Surface* RenderLine(const FaceSet& faces, std::string_view line);

}  // namespace quillora
