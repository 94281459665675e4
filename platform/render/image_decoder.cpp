/*
 * Turns PNG or JPEG bytes into a tightly packed RGBA texture. The size is first read straight from
 * the header, so limits apply before SDL_image allocates any pixels. Only then is the picture
 * decoded, converted to RGBA and compared with the announced size; any step that fails yields
 * null.
 */
#include "platform/render/image_decoder.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "platform/render/sdl_handles.hpp"

namespace quillora {

namespace {

constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsPng(std::span<const std::uint8_t> b) {
    return b.size() >= 8 && std::memcmp(b.data(), PngSignature, 8) == 0;
}
bool IsJpeg(std::span<const std::uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

int BigEndian16(std::span<const std::uint8_t> b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

// The top byte is widened before the shift, since 0x80 or more moved up 24 bits would not fit a
// 32-bit int. The caller checks that four bytes are there.
long long BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<long long>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// The first chunk of a PNG is IHDR: width and height, four bytes each.
bool PngSize(std::span<const std::uint8_t> b, PictureSize& size) {
    // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4, at offset 12),
    // then width at 16 and height at 20.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    const long long w = BigEndian32(b, 16), h = BigEndian32(b, 20);
    if (w > MaxDecodedSide || h > MaxDecodedSide) {
        // A side such as 4,000,000,000 would not fit an int, so both become 8193: the header still
        // counts as read, and DecodePicture's limit turns the picture down.
        size = {MaxDecodedSide + 1, MaxDecodedSide + 1};
        return true;
    }
    size = {static_cast<int>(w), static_cast<int>(h)};
    return true;
}

// A JPEG states its size in its start-of-frame segment, which comes before the scan data.
bool JpegSize(std::span<const std::uint8_t> b, PictureSize& size) {
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return false;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // These markers stand alone with no length field after them, so only their two bytes are
        // skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // scan or end before any frame
        const std::size_t length = static_cast<std::size_t>(BigEndian16(b, at + 2));
        // The length counts its own two bytes but not the marker. Refusing less than 2 means each
        // jump lands beyond the length field, so the walk always moves forward.
        if (length < 2) return false;
        // C4, C8 and CC lie inside the frame range but do not start a frame, so they are skipped
        // like other segments.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // After marker and length come one precision byte, the height at +5 and the width at
            // +7, so nine bytes from the marker must be present.
            if (length < 7 || at + 9 > b.size()) return false;
            size = {BigEndian16(b, at + 7), BigEndian16(b, at + 5)};
            return true;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool ReadPictureSize(std::span<const std::uint8_t> bytes, PictureSize& size) {
    if (IsPng(bytes)) return PngSize(bytes, size);
    if (IsJpeg(bytes)) return JpegSize(bytes, size);
    return false;
}

std::shared_ptr<Texture> DecodePicture(std::span<const std::uint8_t> bytes) {
    PictureSize announced;
    if (!ReadPictureSize(bytes, announced)) return nullptr;
    // The product is taken in 64 bits. 8192 x 8192 passes both side limits yet has 67,108,864
    // pixels, over the 16,777,216 allowed.
    if (announced.width < 1 || announced.height < 1 || announced.width > MaxDecodedSide ||
        announced.height > MaxDecodedSide ||
        static_cast<long long>(announced.width) * announced.height > MaxDecodedPixels) {
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return nullptr;
    // Only the two loaders asked for: bytes that claim to be something else never reach another.
    sdl::Surface loaded(IsPng(bytes) ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw));
    // These loaders leave the stream open, so it is closed here whether or not decoding worked.
    SDL_RWclose(rw);
    if (!loaded) return nullptr;
    sdl::Surface rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    // The limits were checked against the header, so a decoded picture of another size is refused.
    if (!rgba || rgba->w != announced.width || rgba->h != announced.height) return nullptr;
    auto texture = std::make_shared<Texture>();
    texture->width = rgba->w;
    texture->height = rgba->h;
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    texture->rgba.resize(row * static_cast<std::size_t>(rgba->h));
    if (SDL_LockSurface(rgba.get()) != 0) return nullptr;
    // Surface rows may carry padding (pitch above width x 4) while the texture has none, hence a
    // copy per row.
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(
            texture->rgba.data() + row * static_cast<std::size_t>(y),
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch, row);
    }
    SDL_UnlockSurface(rgba.get());
    return texture;
}

}  // namespace quillora
