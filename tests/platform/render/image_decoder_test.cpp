#include "platform/render/image_decoder.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two colours side by side, saved by SDL_image in the format asked for.
Bytes Picture(int width, int height, bool png) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect left{0, 0, width / 2, height};
    SDL_Rect right{width / 2, 0, width - width / 2, height};
    SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 220, 30, 40, 255));
    SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 40, 60, 220, 255));
    Bytes out(static_cast<std::size_t>(width) * height * 8 + 4096);
    SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(png ? IMG_SavePNG_RW(s, rw, 0) : IMG_SaveJPG_RW(s, rw, 0, 95), 0);
    out.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return out;
}

void PutBigEndian16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// PNG chunks carry a CRC-32 of their type and data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Where the JPEG states its size: the start-of-frame segment's height at +5, width at +7.
std::size_t FrameSegment(const Bytes& b) {
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i;
    }
    return 0;
}

TEST(ImageDecoder, PngAndJpegBecomeRgbaTexturesOfTheirSize) {
    for (bool png : {true, false}) {
        const Bytes bytes = Picture(40, 10, png);
        PictureSize size;
        ASSERT_TRUE(ReadPictureSize(bytes, size));
        EXPECT_EQ(size.width, 40);
        EXPECT_EQ(size.height, 10);
        auto texture = DecodePicture(bytes);
        ASSERT_TRUE(texture) << (png ? "png" : "jpeg");
        EXPECT_EQ(texture->width, 40);
        EXPECT_EQ(texture->height, 10);
        ASSERT_EQ(texture->rgba.size(), 40u * 10u * 4u);
        // Top-left is red, the last pixel of the first row blue, fully opaque.
        const int tolerance = png ? 0 : 16;
        EXPECT_NEAR(texture->rgba[0], 220, tolerance);
        EXPECT_NEAR(texture->rgba[2], 40, tolerance);
        EXPECT_EQ(texture->rgba[3], 255);
        const std::size_t last = std::size_t{40 - 1} * 4;
        EXPECT_NEAR(texture->rgba[last + 2], 220, tolerance);
        EXPECT_NEAR(texture->rgba[last], 40, tolerance);
    }
}

TEST(ImageDecoder, AnythingElseIsNoPicture) {
    const Bytes png = Picture(8, 8, true);
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);  // NULs included
    const std::string bmp = "BM";
    for (const Bytes& bytes : {Bytes{}, Bytes(gif.begin(), gif.end()), Bytes(bmp.begin(), bmp.end()),
                               Bytes{'{', '}'}, Bytes(png.begin(), png.begin() + 40)}) {
        EXPECT_EQ(DecodePicture(bytes), nullptr) << bytes.size() << " bytes";
    }
    Bytes broken = png;
    for (std::size_t i = 40; i < broken.size(); ++i) broken[i] ^= 0x5A;
    EXPECT_EQ(DecodePicture(broken), nullptr);
}

TEST(ImageDecoder, PicturesAnnouncingAHugeSizeAreRefusedBeforeDecoding) {
    Bytes png = Picture(8, 8, true);
    // IHDR: width at 16, height at 20.
    png[16] = 0x00;
    png[17] = 0x00;
    png[18] = 0x75;
    png[19] = 0x30;  // 30000 wide, with a valid checksum: libpng itself would go ahead
    const std::uint32_t crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    PictureSize size;
    ASSERT_TRUE(ReadPictureSize(png, size));
    EXPECT_GT(size.width, MaxDecodedSide);
    EXPECT_EQ(DecodePicture(png), nullptr);

    Bytes jpeg = Picture(16, 16, false);
    const std::size_t frame = FrameSegment(jpeg);
    ASSERT_GT(frame, 0u);
    PutBigEndian16(jpeg, frame + 5, 5000);
    PutBigEndian16(jpeg, frame + 7, 5000);  // 25 million pixels: each side allowed, not both
    ASSERT_TRUE(ReadPictureSize(jpeg, size));
    EXPECT_EQ(size.width, 5000);
    EXPECT_EQ(DecodePicture(jpeg), nullptr);
    // A JPEG cut before its frame segment has no size at all.
    EXPECT_FALSE(ReadPictureSize(Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(frame)), size));
}

}  // namespace
}  // namespace quillora
