#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/core/geometry.hpp"

namespace quillora {

struct Label;

// Measures wrapped text for layout. The renderer supplies one that uses the real fonts; the
// fallback estimates from character classes so layout works without any font.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Height in layout units that `label` needs at `width`.
    virtual float WrappedHeight(const Label& label, float width) = 0;
    // Width in layout units of `label`'s text on one line (for laying out words side by side).
    virtual float LineWidth(const Label& label) = 0;
    // Where the bytes [begin, end) of `label`'s text are drawn when it is wrapped at `width`:
    // one box per line the stretch touches, in layout units from the top-left corner of the
    // text's block (y downwards), one line high. Marks or tap targets over part of a text are
    // placed with it, so they follow the line breaks the text is drawn with.
    virtual std::vector<Rect> SpanBoxes(const Label& label, float width, std::size_t begin,
                                        std::size_t end) = 0;
};

class EstimatingTextMeasurer : public TextMeasurer {
public:
    float WrappedHeight(const Label& label, float width) override;
    float LineWidth(const Label& label) override;
    std::vector<Rect> SpanBoxes(const Label& label, float width, std::size_t begin, std::size_t end) override;
};

// The boxes of a stretch of text over lines that start at `lineStarts` (byte offsets into the
// text, in order) and are `lineHeight` apart: `width(from, to)` measures the bytes [from, to)
// of a line, `lineEnd(i)` is where line i's drawn text ends, `offset(i)` where it starts across
// the block (its alignment).
template <class Width, class LineEnd, class Offset>
std::vector<Rect> StretchBoxes(const std::vector<std::size_t>& lineStarts, float lineHeight,
                               std::size_t begin, std::size_t end, Width width, LineEnd lineEnd,
                               Offset offset) {
    std::vector<Rect> boxes;
    for (std::size_t i = 0; i < lineStarts.size(); ++i) {
        const std::size_t from = std::max(begin, lineStarts[i]);
        const std::size_t to = std::min(end, lineEnd(i));
        if (from >= to) continue;
        const float x = offset(i) + width(lineStarts[i], from);
        boxes.push_back({x, static_cast<float>(i) * lineHeight, width(from, to), lineHeight});
    }
    return boxes;
}

}  // namespace quillora
