/*
 * Estimates text size without fonts by walking UTF-8 sequences and adding a width for each, chosen
 * by its byte length. The height estimate breaks lines between characters, not words, and
 * multiplies the line count by the line height. The width estimate ignores wrapping.
 */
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

float EstimatingTextMeasurer::WrappedHeight(const Label& label, float width) {
    const float lineHeight = label.fontSize * label.lineSpacing;
    if (label.text.empty()) return lineHeight;
    float lines = 1, x = 0;
    const std::string& t = label.text;
    for (std::size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        const std::size_t len = Utf8SequenceLength(c);
        if (c == '\n') {
            lines += 1;
            x = 0;
            i += 1;
            continue;
        }
        const float w = EstimatedWidth(label, len);
        // Testing x > 0 stops a character wider than the element from leaving an empty line before
        // it. At size 32 and width 100, three CJK characters reach 96 and the fourth wraps.
        if (label.wrap && width > 0 && x + w > width && x > 0) {
            lines += 1;
            x = 0;
        }
        x += w;
        i += len;
    }
    return std::ceil(lines * lineHeight);
}

}  // namespace quillora
