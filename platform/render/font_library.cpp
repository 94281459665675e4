#include "platform/render/font_library.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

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

const std::vector<unsigned char>* FontLibrary::FileData(bool bold) {
    std::vector<unsigned char>& data = bold ? boldData_ : regularData_;
    if (!data.empty()) return &data;
    const std::filesystem::path& path = bold ? files_.bold : files_.regular;
    std::ifstream in(path, std::ios::binary);
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.bad() && !data.empty()) return &data;
    // Not kept: a font installed while the app runs is picked up on the next call.
    data.clear();
    if (!bold) problem_ = "cannot read font " + path.string();
    return nullptr;
}

void FontLibrary::EvictOldest() {
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(), [](const auto& a, const auto& b) {
        return a.second.lastCall < b.second.lastCall;
    });
    if (oldest != fonts_.end()) fonts_.erase(oldest);
}

TTF_Font* FontLibrary::Font(float pixelSize, bool bold) {
    if (!ttfReady_) return nullptr;
    if (!(pixelSize >= 1)) pixelSize = 1;
    if (pixelSize > 1024) pixelSize = 1024;
    ++calls_;
    // 4 points at D dots per inch are D / 18 pixels.
    constexpr int points = 4;
    const auto dpi = static_cast<unsigned>(std::lround(pixelSize * 72.0f / points));
    const auto key = std::make_pair(dpi, bold);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastCall = calls_;
        it->second.lastFrame = frame_;
        return it->second.font.get();
    }
    const std::vector<unsigned char>* data = FileData(bold);
    TTF_Font* font = nullptr;
    if (data != nullptr) {
        // The stream only reads our buffer; with freesrc SDL_ttf closes it with the face, and
        // also when the open fails.
        SDL_RWops* stream = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
        if (stream != nullptr) font = TTF_OpenFontIndexDPIRW(stream, 1, points, files_.faceIndex, dpi, dpi);
        if (font == nullptr && !bold)
            problem_ = "cannot open font " + files_.regular.string() + ": " + TTF_GetError();
        const bool inUse = std::any_of(fonts_.begin(), fonts_.end(),
                                       [bold](const auto& f) { return f.first.second == bold; });
        if (font == nullptr && !inUse) {
            // A file that is not a font is read again next time: it may be replaced meanwhile.
            std::vector<unsigned char>().swap(bold ? boldData_ : regularData_);
        }
    }
    // A missing bold face is not worth losing the text over.
    if (font == nullptr) return bold ? Font(pixelSize, false) : nullptr;
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    if (fonts_.size() >= MaxLiveFonts) EvictOldest();
    fonts_.emplace(key, OpenFont{sdl::Font(font), calls_, frame_});
    return font;
}

void FontLibrary::EndFrame() {
    ++frame_;
    std::erase_if(fonts_,
                  [this](const auto& entry) { return frame_ - entry.second.lastFrame > KeepUnusedFrames; });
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
