#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/sdl_handles.hpp"

namespace quillora {

// Where the app's faces live. English is drawn with the Latin face and everything it has no
// glyph for (Chinese, full-width punctuation) with Noto Sans CJK, character by character, so
// curly quotes and apostrophes keep their Latin widths ("you’re", not "you’ re"). Face 3 of
// Debian's CJK collection files is the Traditional Chinese cut.
struct FontFiles {
    std::filesystem::path regular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::filesystem::path bold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    long faceIndex = 3;
    // Empty, or missing on the machine: all text is drawn with the CJK face.
    std::filesystem::path latinRegular = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    std::filesystem::path latinBold = "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf";
};

// The faces of one size and weight. `latin` may be null (no Latin face installed).
struct FaceSet {
    TTF_Font* latin = nullptr;
    TTF_Font* cjk = nullptr;
    explicit operator bool() const { return cjk != nullptr; }
};

// Open fonts by pixel size and weight. SDL_ttf needs neither a window nor SDL_Init, so the
// headless app measures and draws text with the same faces as the desktop window.
//
// Every fractional size is a face of its own, and resizing the window walks through hundreds
// of sizes. So each file is mapped into memory once and every face is opened from that mapping
// (no file handle and no copy of the ~20 MB collection per size), at most MaxLiveFonts faces stay
// open (the least recently asked for goes first), and faces not asked for in
// KeepUnusedFrames frames are closed at EndFrame. The sizes drawn every frame stay open.
// A CJK face holds over 2 MB of its tables (a Latin one some 50 KB): at most
// MaxCjkFacesPerWeight of them are open, and a further size is given to the one asked for
// least recently, resized in place (the same pointer, now at the new size).
class FontLibrary {
public:
    static constexpr std::size_t MaxLiveFonts = 32;
    static constexpr std::size_t MaxCjkFacesPerWeight = 1;
    static constexpr std::int64_t KeepUnusedFrames = 90;

    explicit FontLibrary(FontFiles files = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The font at `pixelSize` (em height in pixels, to 1/18 px), or null when the face cannot
    // be opened; a failure is tried again on the next call. Sizes are not rounded to whole
    // pixels: with light hinting a line's width then grows in proportion to the size, so text
    // laid out at one size fits at every other.
    // The pointer stays good until the next EndFrame() or until MaxLiveFonts - 1 other sizes
    // have been asked for, whichever comes first, and a CJK face keeps its size until
    // MaxCjkFacesPerWeight - 1 other sizes of it have been asked for: use it now, do not keep
    // it, and ask for no other size while using it.
    TTF_Font* Font(float pixelSize, bool bold);
    // Both faces of that size, with the same lifetime rule as Font().
    FaceSet Faces(float pixelSize, bool bold);
    // False when the regular face is missing: callers fall back to estimating.
    bool Available();
    const std::string& Problem() const { return problem_; }

    // Called once per drawn frame: closes the faces nobody asked for in a while.
    void EndFrame();
    // Faces open right now.
    std::size_t LiveFonts() const { return fonts_.size(); }

    // One library for the whole process, shared by the text measurer and every renderer.
    static std::shared_ptr<FontLibrary> Shared();

private:
    struct OpenFont {
        sdl::Font font;
        std::uint64_t lastCall = 0;
        std::int64_t lastFrame = 0;
    };

    // A font file mapped into memory read-only: its pages are shared with every other
    // process using the font and come from the page cache only as glyphs are read.
    class MappedFile {
    public:
        MappedFile() = default;
        explicit MappedFile(const std::filesystem::path& path);
        ~MappedFile();
        MappedFile(MappedFile&& other) noexcept;
        MappedFile& operator=(MappedFile&& other) noexcept;
        const unsigned char* Data() const { return static_cast<const unsigned char*>(data_); }
        std::size_t Size() const { return size_; }
        bool Empty() const { return size_ == 0; }
        // Drops the pages read so far from this process (they come back from the file when read).
        void Release() const;

    private:
        void* data_ = nullptr;
        std::size_t size_ = 0;
    };

    enum class Face { Cjk, CjkBold, Latin, LatinBold };
    TTF_Font* Open(float pixelSize, Face face);
    const MappedFile* FileData(Face face);
    const std::filesystem::path& PathOf(Face face) const;
    void EvictOldest();

    FontFiles files_;
    bool ttfReady_ = false;
    // The files outlive every face opened from them: faces are declared after, so they close
    // first.
    std::map<Face, MappedFile> fileData_;
    std::map<std::pair<unsigned, Face>, OpenFont> fonts_;  // by dots per inch at 4 pt
    std::uint64_t calls_ = 0;
    std::int64_t frame_ = 0;
    std::string problem_;
};

}  // namespace quillora
