/*
 * Measures labels by laying them out with the shared font faces and turning line counts into
 * heights. Whether fonts are used is settled once, at construction; without them, or for sizes
 * below half a unit, calls go to the estimate. Line counts are cached by text and rounded layout
 * inputs, while line widths are worked out anew on each call.
 */
#include "platform/render/font_text_measurer.hpp"

#include <cmath>

#include "platform/core/widgets.hpp"
#include "platform/render/font_library.hpp"
#include "platform/render/text_layout.hpp"

namespace quillora {

FontTextMeasurer::FontTextMeasurer(std::shared_ptr<FontLibrary> fonts)
    : fonts_(fonts ? std::move(fonts) : FontLibrary::Shared()) {
    usesFonts_ = fonts_->Available();
}

FontTextMeasurer::~FontTextMeasurer() = default;

int FontTextMeasurer::LineCount(const Label& label, float width) {
    std::string key = label.text;
    key += '\x1f';
    // Size is keyed in 1/18 steps, the same as the font library's own, and width in 1/8 steps:
    // bold wrapped text of size 16 at width 200 ends in "288bw1600".
    key += std::to_string(std::lround(label.fontSize * 18)) + (label.bold ? "b" : "r") +
           (label.wrap ? "w" : "n") + std::to_string(std::lround(width * 8));
    if (auto it = lineCounts_.find(key); it != lineCounts_.end()) return it->second;
    const int lines = static_cast<int>(
        WrapText(fonts_->Faces(label.fontSize, label.bold), label.text, width, label.wrap).size());
    // Dropping the whole cache bounds its memory; a dropped entry only costs another layout.
    if (lineCounts_.size() > 4096) lineCounts_.clear();
    lineCounts_.emplace(std::move(key), lines);
    return lines;
}

float FontTextMeasurer::WrappedHeight(const Label& label, float width) {
    if (!usesFonts_ || label.fontSize < 0.5f) return fallback_.WrappedHeight(label, width);
    const int lines = LineCount(label, width);
    // Text that yields no lines still takes one line's height. Three lines of size 15 at spacing
    // 1.25 give 56.25, rounded up to 57.
    return std::ceil(static_cast<float>(lines < 1 ? 1 : lines) * label.fontSize * label.lineSpacing);
}

float FontTextMeasurer::LineWidth(const Label& label) {
    if (!usesFonts_ || label.fontSize < 0.5f) return fallback_.LineWidth(label);
    const FaceSet faces = fonts_->Faces(label.fontSize, label.bold);
    return faces ? static_cast<float>(TextWidth(faces, label.text)) : fallback_.LineWidth(label);
}

}  // namespace quillora
