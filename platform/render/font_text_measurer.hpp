#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/text_measure.hpp"

namespace quillora {

class FontLibrary;

// Label heights from the real fonts, with the same line breaks the renderer draws: text is
// laid out at a font size of `fontSize` pixels in layout units, whatever the output size.
// Without fonts it falls back to the engine's estimate.
class FontTextMeasurer : public TextMeasurer {
public:
    explicit FontTextMeasurer(std::shared_ptr<FontLibrary> fonts = nullptr);
    ~FontTextMeasurer() override;

    float WrappedHeight(const Label& label, float width) override;
    float LineWidth(const Label& label) override;
    std::vector<Rect> SpanBoxes(const Label& label, float width, std::size_t begin, std::size_t end) override;
    // Number of lines `label` takes at `width` (layout units).
    int LineCount(const Label& label, float width);
    bool UsesFonts() const { return usesFonts_; }

private:
    std::shared_ptr<FontLibrary> fonts_;
    bool usesFonts_ = false;
    EstimatingTextMeasurer fallback_;
    // Layout runs every frame over the whole tree: remember what was measured.
    std::unordered_map<std::string, int> lineCounts_;
};

}  // namespace quillora
