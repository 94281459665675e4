#include "platform/core/text_measure.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/widgets.hpp"
#include "platform/text/utf8.hpp"

namespace quillora {

namespace {
// Latin letters take about half an em, CJK characters a whole one.
float EstimatedWidth(const Label& label, std::size_t sequenceLength) {
    return label.fontSize * (sequenceLength >= 3 ? 1.0f : 0.52f);
}
}  // namespace

float EstimatingTextMeasurer::LineWidth(const Label& label) {
    float x = 0;
    for (std::size_t i = 0; i < label.text.size();) {
        const std::size_t len = Utf8SequenceLength(static_cast<unsigned char>(label.text[i]));
        x += EstimatedWidth(label, len);
        i += len;
    }
    return x;
}

namespace {

// The estimate's line breaks: a line breaks before the character that would pass `width`
// (anywhere, not only at spaces) and at "\n". Calls `onLine(start)` for each line's first byte.
template <class OnLine>
void EstimatedLines(const Label& label, float width, OnLine onLine) {
    onLine(std::size_t{0});
    float x = 0;
    const std::string& t = label.text;
    for (std::size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const std::size_t len = Utf8SequenceLength(c);
        if (c == '\n') {
            onLine(i + 1);
            x = 0;
            i += 1;
            continue;
        }
        const float w = EstimatedWidth(label, len);
        if (label.wrap && width > 0 && x + w > width && x > 0) {
            onLine(i);
            x = 0;
        }
        x += w;
        i += len;
    }
}

// Estimated width of the bytes [from, to) of `text`, "\n" taking no room.
float EstimatedStretch(const Label& label, std::size_t from, std::size_t to) {
    float x = 0;
    for (std::size_t i = from; i < to && i < label.text.size();) {
        const unsigned char c = static_cast<unsigned char>(label.text[i]);
        const std::size_t len = Utf8SequenceLength(c);
        if (c != '\n') x += EstimatedWidth(label, len);
        i += len;
    }
    return x;
}

}  // namespace

float EstimatingTextMeasurer::WrappedHeight(const Label& label, float width) {
    const float lineHeight = label.fontSize * label.lineSpacing;
    if (label.text.empty()) return lineHeight;
    float lines = 0;
    EstimatedLines(label, width, [&](std::size_t) { lines += 1; });
    return std::ceil(lines * lineHeight);
}

std::vector<Rect> EstimatingTextMeasurer::SpanBoxes(const Label& label, float width, std::size_t begin,
                                                    std::size_t end) {
    std::vector<std::size_t> starts;
    EstimatedLines(label, width, [&](std::size_t start) { starts.push_back(start); });
    const auto lineEnd = [&](std::size_t i) {
        std::size_t e = i + 1 < starts.size() ? starts[i + 1] : label.text.size();
        // A line ended by "\n" stops before it.
        if (e > starts[i] && e <= label.text.size() && e > 0 && label.text[e - 1] == '\n') --e;
        return e;
    };
    const auto stretch = [&](std::size_t from, std::size_t to) { return EstimatedStretch(label, from, to); };
    const auto offset = [&](std::size_t i) {
        const float lineWidth = EstimatedStretch(label, starts[i], lineEnd(i));
        return label.align == TextAlign::Left    ? 0.0f
               : label.align == TextAlign::Right ? width - lineWidth
                                                 : (width - lineWidth) / 2;
    };
    return StretchBoxes(starts, label.fontSize * label.lineSpacing, begin, end, stretch, lineEnd, offset);
}

}  // namespace quillora
