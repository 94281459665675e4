#pragma once

#include <string_view>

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
};

class EstimatingTextMeasurer : public TextMeasurer {
public:
    float WrappedHeight(const Label& label, float width) override;
    float LineWidth(const Label& label) override;
};

}  // namespace quillora
