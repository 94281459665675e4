#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/geometry.hpp"

namespace quillora {

class Component;
class Element;

// A picture (by name, resolved by the renderer from assets/) tinted by a colour.
struct Image {
    std::string picture;
    Color color{};
    // Rounded corners in layout units, for cards and buttons; 0 draws a plain rectangle.
    float cornerRadius = 0;
};

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

struct Label {
    std::string text;
    Color color{0, 0, 0, 255};
    float fontSize = 32;
    bool bold = false;
    TextAlign align = TextAlign::Left;
    TextVAlign valign = TextVAlign::Middle;
    bool wrap = true;
    // The layout pass sets the element's height to what the wrapped text needs.
    bool autoHeight = false;
    float lineSpacing = 1.25f;
    // A one-line text too wide for its element is drawn smaller, down to this share of its
    // size, and past that on as many lines as it needs, never cut at the sides (0: off).
    float shrinkToFit = 0;
};

// A texture made at run time (a downloaded picture, a video frame). Pixels are four bytes each,
// row by row from the top: R, G, B, A, or for a video frame as the decoder writes it B, G, R and
// one unused byte (drawn opaque).
enum class PixelOrder { Rgba, Bgrx };

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    PixelOrder order = PixelOrder::Rgba;
    // Raised each time the pixels are rewritten in place (a video's next frame), so that the
    // drawn copy is made again.
    std::uint64_t version = 0;
};

// What a picture decoded at run time may be. A few compressed bytes can announce a picture of
// gigabytes, so larger ones are refused before decoding.
struct PictureLimits {
    static constexpr int DefaultSide = 8192;
    static constexpr long long DefaultPixels = 16LL * 1024 * 1024;
    int maxSide = DefaultSide;
    long long maxPixels = DefaultPixels;
    // Of a progressive JPEG (an ordinary one has about ten).
    int maxScans = 100;
};

struct RawImage {
    std::shared_ptr<const Texture> texture;
    Color color{};
    // Fitted into the element keeping the texture's proportions (centred) instead of stretched.
    bool preserveAspect = false;
};

// A scroll bar / progress bar: value in 0..1, always clamped.
class ScrollBar {
public:
    float Value() const { return value_; }
    void SetValue(float v) { value_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
    Color trackColor{220, 220, 230, 255};
    Color fillColor{120, 100, 200, 255};

private:
    float value_ = 0;
};

// Arranges shown children in cells, row by row from the top-left corner.
struct GridLayout {
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 1;
    float paddingLeft = 0;
    float paddingTop = 0;
    // The layout pass sets the element's height to fit its rows.
    bool fitHeight = false;
};

// Stacks shown children from the top, each stretched to the width less the padding.
struct VerticalStack {
    float spacing = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    float paddingLeft = 0;
    float paddingRight = 0;
    bool fitHeight = true;
    float minHeight = 0;
};

// The tap handler of a control: a method of a component, optionally with one bound argument
// (an element or a text). The target and the element argument are remapped when cloned.
struct TapHandler {
    Component* target = nullptr;
    Element* elementArg = nullptr;
    std::string textArg;
    std::string handlerName;  // for the control channel and logs
    std::function<void(Component& target, Element* elementArg, const std::string& textArg)> invoke;
};

}  // namespace quillora
