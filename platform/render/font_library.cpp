#include "platform/render/font_library.hpp"

#include <algorithm>
#include <cmath>

namespace quillora {

FontLibrary::FontLibrary(FontFiles files) : files_(std::move(files)) {
    // TTF_Init counts its callers, so each library may init and quit on its own.
    ttfReady_ = TTF_Init() == 0;
    if (!ttfReady_) problem_ = std::string("font engine: ") + TTF_GetError();
}

FontLibrary::~FontLibrary() {
    fonts_.clear();
    if (ttfReady_) TTF_Quit();
}

TTF_Font* FontLibrary::Font(float pixelSize, bool bold) {
    if (!ttfReady_) return nullptr;
    if (!(pixelSize >= 1)) pixelSize = 1;
    if (pixelSize > 1024) pixelSize = 1024;
    if (bold && boldMissing_) bold = false;
    // 4 points at D dots per inch are D / 18 pixels.
    constexpr int points = 4;
    const auto dpi = static_cast<unsigned>(std::lround(pixelSize * 72.0f / points));
    const auto key = std::make_pair(dpi, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    const std::filesystem::path& path = bold ? files_.bold : files_.regular;
    TTF_Font* font = TTF_OpenFontIndexDPI(path.c_str(), points, files_.faceIndex, dpi, dpi);
    if (font == nullptr && bold) {
        // A missing bold face is not worth losing the text over.
        boldMissing_ = true;
        return Font(pixelSize, false);
    }
    if (font == nullptr) {
        problem_ = "cannot open font " + path.string() + ": " + TTF_GetError();
    } else {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    }
    // A failed open is remembered too, so a missing file is not retried every frame.
    fonts_.emplace(key, sdl::Font(font));
    return font;
}

bool FontLibrary::Available() { return Font(32, false) != nullptr; }

std::shared_ptr<FontLibrary> FontLibrary::Shared() {
    static std::weak_ptr<FontLibrary> shared;
    std::shared_ptr<FontLibrary> library = shared.lock();
    if (!library) {
        library = std::make_shared<FontLibrary>();
        shared = library;
    }
    return library;
}

}  // namespace quillora
