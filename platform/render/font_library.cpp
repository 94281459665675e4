#include "platform/render/font_library.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

FontLibrary::MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    // SDL reads memory streams of at most INT_MAX bytes.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= std::numeric_limits<int>::max()) {
        void* at = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            // A face reads small scattered pieces of the collection (the glyphs in use, a few
            // tables): without read-around only those pages come into memory.
            ::madvise(at, static_cast<std::size_t>(info.st_size), MADV_RANDOM);
            data_ = at;
            size_ = static_cast<std::size_t>(info.st_size);
        }
    }
    // The mapping stays valid without the descriptor.
    ::close(fd);
}

void FontLibrary::MappedFile::Release() const {
    if (data_ != nullptr) ::madvise(data_, size_, MADV_DONTNEED);
}

FontLibrary::MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

FontLibrary::MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FontLibrary::MappedFile& FontLibrary::MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

const std::filesystem::path& FontLibrary::PathOf(Face face) const {
    switch (face) {
        case Face::Cjk:
            return files_.regular;
        case Face::CjkBold:
            return files_.bold;
        case Face::Latin:
            return files_.latinRegular;
        case Face::LatinBold:
            break;
    }
    return files_.latinBold;
}

const FontLibrary::MappedFile* FontLibrary::FileData(Face face) {
    MappedFile& data = fileData_[face];
    if (!data.Empty()) return &data;
    const std::filesystem::path& path = PathOf(face);
    if (path.empty()) return nullptr;
    data = MappedFile(path);
    if (!data.Empty()) return &data;
    // Not kept: a font installed while the app runs is picked up on the next call.
    if (face == Face::Cjk) problem_ = "cannot read font " + path.string();
    return nullptr;
}

namespace {

// The open face asked for least recently among those whose key `which` takes; end() if none.
template <class Fonts, class Which>
auto LeastRecentlyAsked(Fonts& fonts, Which which) {
    auto oldest = fonts.end();
    for (auto it = fonts.begin(); it != fonts.end(); ++it) {
        if (which(it->first) && (oldest == fonts.end() || it->second.lastCall < oldest->second.lastCall))
            oldest = it;
    }
    return oldest;
}

}  // namespace

void FontLibrary::EvictOldest() {
    const auto oldest = LeastRecentlyAsked(fonts_, [](const auto&) { return true; });
    if (oldest != fonts_.end()) fonts_.erase(oldest);
}

TTF_Font* FontLibrary::Font(float pixelSize, bool bold) {
    return Open(pixelSize, bold ? Face::CjkBold : Face::Cjk);
}

FaceSet FontLibrary::Faces(float pixelSize, bool bold) {
    FaceSet set;
    set.latin = Open(pixelSize, bold ? Face::LatinBold : Face::Latin);
    set.cjk = Open(pixelSize, bold ? Face::CjkBold : Face::Cjk);
    return set;
}

TTF_Font* FontLibrary::Open(float pixelSize, Face face) {
    if (!ttfReady_) return nullptr;
    if (!(pixelSize >= 1)) pixelSize = 1;
    if (pixelSize > 1024) pixelSize = 1024;
    ++calls_;
    // 4 points at D dots per inch are D / 18 pixels.
    constexpr int points = 4;
    const auto dpi = static_cast<unsigned>(std::lround(pixelSize * 72.0f / points));
    const auto key = std::make_pair(dpi, face);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        it->second.lastCall = calls_;
        it->second.lastFrame = frame_;
        return it->second.font.get();
    }
    const bool latin = face == Face::Latin || face == Face::LatinBold;
    if (!latin) {
        // A CJK face costs over 2 MB of tables once opened: beyond MaxCjkFacesPerWeight, the one asked for
        // least recently takes the new size (its glyph cache starts over).
        const auto sameFace = [face](const auto& k) { return k.second == face; };
        const auto open = static_cast<std::size_t>(
            std::count_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return sameFace(f.first); }));
        if (open >= MaxCjkFacesPerWeight) {
            const auto oldest = LeastRecentlyAsked(fonts_, sameFace);
            OpenFont moved = std::move(oldest->second);
            fonts_.erase(oldest);
            if (TTF_SetFontSizeDPI(moved.font.get(), points, dpi, dpi) == 0) {
                moved.lastCall = calls_;
                moved.lastFrame = frame_;
                return fonts_.emplace(key, std::move(moved)).first->second.font.get();
            }
            // A size the face refuses: it closes, and a new face is tried below.
        }
    }
    const MappedFile* data = FileData(face);
    TTF_Font* font = nullptr;
    if (data != nullptr) {
        // The stream only reads our buffer; with freesrc SDL_ttf closes it with the face, and
        // also when the open fails.
        SDL_RWops* stream = SDL_RWFromConstMem(data->Data(), static_cast<int>(data->Size()));
        if (stream != nullptr)
            font = TTF_OpenFontIndexDPIRW(stream, 1, points, latin ? 0 : files_.faceIndex, dpi, dpi);
        if (font == nullptr && face == Face::Cjk)
            problem_ = "cannot open font " + files_.regular.string() + ": " + TTF_GetError();
        const bool inUse = std::any_of(fonts_.begin(), fonts_.end(),
                                       [face](const auto& f) { return f.first.second == face; });
        if (font == nullptr && !inUse) {
            // A file that is not a font is read again next time: it may be replaced meanwhile.
            fileData_[face] = MappedFile();
        }
    }
    if (font == nullptr) {
        // A missing bold face is not worth losing the text over; a missing Latin face leaves
        // all text to the CJK face.
        if (face == Face::CjkBold) return Open(pixelSize, Face::Cjk);
        if (face == Face::LatinBold) return Open(pixelSize, Face::Latin);
        return nullptr;
    }
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // Opening a face copied the tables it reads (SDL_ttf reads through a stream); the pages of
    // the file it went through are let go, and the glyphs drawn later bring in only their own.
    if (const MappedFile* data = FileData(face)) data->Release();
    if (fonts_.size() >= MaxLiveFonts) EvictOldest();
    fonts_.emplace(key, OpenFont{sdl::Font(font), calls_, frame_});
    return font;
}

void FontLibrary::EndFrame() {
    ++frame_;
    std::erase_if(fonts_,
                  [this](const auto& entry) { return frame_ - entry.second.lastFrame > KeepUnusedFrames; });
}

bool FontLibrary::Available() {
    const auto regularOpen = [](const auto& entry) { return entry.first.second == Face::Cjk; };
    if (std::any_of(fonts_.begin(), fonts_.end(), regularOpen)) return true;
    const bool opened = Font(32, false) != nullptr;
    // The face that proved it is not kept: a face takes half a megabyte and more once used, and
    // the sizes the app measures and draws are others.
    if (opened) std::erase_if(fonts_, regularOpen);
    return opened;
}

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
