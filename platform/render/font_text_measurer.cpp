/*
 * Measures labels for layout with the real faces, so the room reserved matches the lines drawn
 * later. Heights go through LineCount, which wraps the text and remembers the count, while
 * LineWidth and SpanBoxes ask the font library again on each call. Without fonts, or below half a
 * unit of font size, these three hand the label to the estimating measurer.
 */
#include "platform/render/font_text_measurer.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/widgets.hpp"
#include "platform/render/font_library.hpp"
#include "platform/render/text_layout.hpp"

namespace quillora {

// Availability is asked once, here: fonts that turn up later do not switch the measurer over.
FontTextMeasurer::FontTextMeasurer(std::shared_ptr<FontLibrary> fonts)
    : fonts_(fonts ? std::move(fonts) : FontLibrary::Shared()) {
    usesFonts_ = fonts_->Available();
}

FontTextMeasurer::~FontTextMeasurer() = default;

int FontTextMeasurer::LineCount(const Label& label, float width) {
    // The key holds what changes the breaks: text, size in 1/18 steps, weight, wrapping, and width
    // in eighths. Size 26, regular, wrapped at 300.5 ends in "468rw2404".
    std::string key = label.text;
    key += '\x1f';
    key += std::to_string(std::lround(label.fontSize * 18)) + (label.bold ? "b" : "r") +
           (label.wrap ? "w" : "n") + std::to_string(std::lround(width * 8));
    if (auto it = lineCounts_.find(key); it != lineCounts_.end()) return it->second;
    const int lines = static_cast<int>(
        WrapText(fonts_->Faces(label.fontSize, label.bold), label.text, width, label.wrap).size());
    // Emptied whole past 4096 entries, as a changing width keeps adding new keys.
    if (lineCounts_.size() > 4096) lineCounts_.clear();
    lineCounts_.emplace(std::move(key), lines);
    return lines;
}

float FontTextMeasurer::WrappedHeight(const Label& label, float width) {
    if (!usesFonts_ || label.fontSize < 0.5f) return fallback_.WrappedHeight(label, width);
    const int lines = LineCount(label, width);
    // No lines still count as one. Three lines of size 26 at spacing 1.2 give 93.6, rounded up to
    // 94.
    return std::ceil(static_cast<float>(lines < 1 ? 1 : lines) * label.fontSize * label.lineSpacing);
}

float FontTextMeasurer::LineWidth(const Label& label) {
    if (!usesFonts_ || label.fontSize < 0.5f) return fallback_.LineWidth(label);
    const FaceSet faces = fonts_->Faces(label.fontSize, label.bold);
    return faces ? static_cast<float>(TextWidth(faces, label.text)) : fallback_.LineWidth(label);
}

std::vector<Rect> FontTextMeasurer::SpanBoxes(const Label& label, float width, std::size_t begin,
                                              std::size_t end) {
    const FaceSet faces =
        usesFonts_ && label.fontSize >= 0.5f ? fonts_->Faces(label.fontSize, label.bold) : FaceSet{};
    if (!faces) return fallback_.SpanBoxes(label, width, begin, end);
    const std::string& text = label.text;
    // The drawn lines are pieces of the text in order (less the blanks at their ends): where
    // each one starts is found by looking for it after the one before.
    const std::vector<std::string> lines = WrapText(faces, text, width, label.wrap);
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
    std::size_t cursor = 0;
    for (const std::string& line : lines) {
        // A line that is not found becomes an empty range at the text's end. "ab cd" broken in two
        // gives starts 0 and 3, ends 2 and 5.
        const std::size_t at = std::min(text.find(line, cursor), text.size());
        starts.push_back(at);
        ends.push_back(std::min(at + line.size(), text.size()));
        cursor = ends.back();
    }
    const auto measure = [&](std::size_t from, std::size_t to) {
        return static_cast<float>(TextWidth(faces, std::string_view(text).substr(from, to - from)));
    };
    const auto lineEnd = [&](std::size_t i) { return ends[i]; };
    const auto offset = [&](std::size_t i) {
        const float lineWidth = measure(starts[i], ends[i]);
        return label.align == TextAlign::Left    ? 0.0f
               : label.align == TextAlign::Right ? width - lineWidth
                                                 : (width - lineWidth) / 2;
    };
    return StretchBoxes(starts, label.fontSize * label.lineSpacing, begin, end, measure, lineEnd, offset);
}

}  // namespace quillora
