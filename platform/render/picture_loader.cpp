/*
 * Loads named pictures from one folder as ARGB surfaces, preferring an SVG over a PNG of the same
 * name. File bytes are read on the first request and kept, so later loads at other sizes decode
 * from memory. Rounded rectangles take the same SVG path, from markup built on the spot.
 */
#include "platform/render/picture_loader.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace quillora {

namespace {

bool SafeName(const std::string& name) {
    // Names come from scene code, but a downloaded name must never walk out of the folder.
    if (name.empty() || name.size() > 128) return false;
    // Dots and slashes are refused, so "../x" fails and the extension can only be the one added by
    // the lookup.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Takes ownership of the surface: it is either handed back as it is or freed once converted. Null
// passes through, so callers need not check the loader's result first.
sdl::Surface ToArgb(SDL_Surface* loaded) {
    if (loaded == nullptr) return nullptr;
    sdl::Surface owned(loaded);
    if (owned->format->format == SDL_PIXELFORMAT_ARGB8888) return owned;
    return sdl::Surface(SDL_ConvertSurfaceFormat(owned.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

}  // namespace

sdl::Surface RasteriseSvg(const std::string& svg, int width, int height) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    if (rw == nullptr) return nullptr;
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, std::max(1, width), std::max(1, height));
    // The SVG loader does not close its stream, unlike the IMG_Load_RW call in Load, whose second
    // argument of 1 asks for that.
    SDL_RWclose(rw);
    return ToArgb(s);
}

PictureLoader::PictureLoader(std::filesystem::path assetsDir) : dir_(std::move(assetsDir)) {}

const PictureLoader::Source* PictureLoader::Find(const std::string& name) {
    // Failed lookups are remembered too, as empty entries, so a file added after a miss is not
    // noticed by this loader.
    if (auto it = sources_.find(name); it != sources_.end()) return it->second ? &*it->second : nullptr;
    std::optional<Source> source;
    if (SafeName(name)) {
        if (auto svg = ReadFile(dir_ / (name + ".svg"))) {
            source = Source{std::move(*svg), true};
        } else if (auto png = ReadFile(dir_ / (name + ".png"))) {
            source = Source{std::move(*png), false};
        }
    }
    // Refused names and absent files are both recorded here, once per name.
    if (!source) missing_.insert(name);
    auto& slot = sources_[name];
    slot = std::move(source);
    return slot ? &*slot : nullptr;
}

bool PictureLoader::Exists(const std::string& name) { return Find(name) != nullptr; }

sdl::Surface PictureLoader::Load(const std::string& name, int width, int height) {
    const Source* source = Find(name);
    if (source == nullptr) return nullptr;
    // Only SVGs are drawn at the requested size; a PNG comes back in its own dimensions, so
    // callers must scale it themselves.
    if (source->svg) return RasteriseSvg(source->bytes, width, height);
    SDL_RWops* rw = SDL_RWFromConstMem(source->bytes.data(), static_cast<int>(source->bytes.size()));
    if (rw == nullptr) return nullptr;
    return ToArgb(IMG_Load_RW(rw, 1));
}

sdl::Surface PictureLoader::RoundedRectangle(int width, int height, float radius) {
    width = std::max(1, width);
    height = std::max(1, height);
    // The radius stops at half the shorter side: a 40 x 20 box asked for 15 gets 10, which makes
    // its ends semicircles. Raising both sides to at least 1 first keeps the upper bound above
    // zero.
    const float r = std::clamp(radius, 0.0f, static_cast<float>(std::min(width, height)) / 2.0f);
    char svg[256];
    std::snprintf(svg, sizeof svg,
                  "<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='0 0 %d %d'>"
                  "<rect x='0' y='0' width='%d' height='%d' rx='%.2f' ry='%.2f' fill='#ffffff'/></svg>",
                  width, height, width, height, width, height, static_cast<double>(r),
                  static_cast<double>(r));
    return RasteriseSvg(svg, width, height);
}

}  // namespace quillora
