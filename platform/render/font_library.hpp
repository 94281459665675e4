#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/render/sdl_handles.hpp"

namespace quillora {

// Where the app's two faces live. Noto Sans CJK covers Traditional Chinese and Latin in one
// face, so a mixed sentence never falls back between fonts mid-line. Face 3 of Debian's
// collection files is the Traditional Chinese cut.
struct FontFiles {
    std::filesystem::path regular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::filesystem::path bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    long faceIndex = 3;
};

// Open fonts by pixel size and weight. SDL_ttf needs neither a window nor SDL_Init, so the
// headless app measures and draws text with the same faces as the desktop window.
class FontLibrary {
public:
    explicit FontLibrary(FontFiles files = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The font at `pixelSize` (em height in pixels, to 1/18 px), or null when the face cannot
    // be opened. Sizes are not rounded to whole pixels: with light hinting a line's width then
    // grows in proportion to the size, so text laid out at one size fits at every other.
    TTF_Font* Font(float pixelSize, bool bold);
    // False when the regular face is missing: callers fall back to estimating.
    bool Available();
    const std::string& Problem() const { return problem_; }

    // One library for the whole process, shared by the text measurer and every renderer.
    static std::shared_ptr<FontLibrary> Shared();

private:
    FontFiles files_;
    bool ttfReady_ = false;
    bool boldMissing_ = false;
    std::map<std::pair<unsigned, bool>, sdl::Font> fonts_;  // by dots per inch at 4 pt
    std::string problem_;
};

}  // namespace quillora
