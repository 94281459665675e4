#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/render/sdl_handles.hpp"

namespace quillora {

// Turns picture names into pixels. A name "play" is assets/play.svg (or play.png), drawn at
// the size it is shown at, so pictures stay sharp at any window size. The files are read
// once; rasterising is left to the caller's cache.
class PictureLoader {
public:
    explicit PictureLoader(std::filesystem::path assetsDir);

    // The picture fitted into width × height pixels, keeping its proportions; null when there
    // is no such picture (the name is then in Missing()).
    sdl::Surface Load(const std::string& name, int width, int height);
    // A white rectangle with rounded corners, for cards and buttons tinted by their colour.
    static sdl::Surface RoundedRectangle(int width, int height, float radius);
    bool Exists(const std::string& name);
    const std::set<std::string>& Missing() const { return missing_; }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    struct Source {
        std::string bytes;
        bool svg = true;
    };
    const Source* Find(const std::string& name);

    std::filesystem::path dir_;
    std::map<std::string, std::optional<Source>> sources_;
    std::set<std::string> missing_;
};

// Rasterises SVG text at a size (width × height, proportions kept).
sdl::Surface RasteriseSvg(const std::string& svg, int width, int height);

}  // namespace quillora
