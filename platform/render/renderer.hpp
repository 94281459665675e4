#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/geometry.hpp"

struct SDL_Surface;

namespace quillora {

class Engine;

// Draws the active element tree with SDL's software renderer into a surface of any pixel
// size: the 1280-unit-high layout is scaled to fit and centred (bars on the sides when the
// shapes differ). Pictures, rounded rectangles and text lines are rasterised at the size
// they are shown at and kept while they are in use.
//
// What is drawn, per shown element, in this order: the image (picture tinted by its colour,
// or a plain/rounded rectangle in the colour), the raw image (stretched, tinted), the scroll
// bar (track and fill), the label; then the children, clipped to the element's rectangle
// when it clips its children. Hidden elements are skipped with everything below them.
class Renderer {
public:
    Renderer(Engine& engine, std::filesystem::path assetsDir);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The size of the picture in pixels; 0 × 0 follows the engine's screen size.
    void SetOutputSize(int width, int height);
    int OutputWidth() const;
    int OutputHeight() const;

    // Draws the tree as it is now.
    void Render();
    // Draws the tree and writes it as a PNG file (parent folders are made); false with a
    // reason on failure.
    bool SaveScreenshot(const std::filesystem::path& path, std::string& error);

    // The last drawn frame.
    SDL_Surface* Surface() const;
    Color PixelAt(int x, int y) const;
    // A pixel of the output (origin top-left) in layout units (y up), for pointer input.
    Vec2 PixelToLayout(Vec2 pixel) const;
    std::int64_t FramesRendered() const;
    const std::filesystem::path& AssetsDir() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora
