#include "platform/render/image_decoder.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/render/picture_fixtures.hpp"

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
    EXPECT_GT(size.width, PictureLimits::DefaultSide);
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

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each of these once left the reader waiting for bytes that never came, or made up the rest.
TEST(ImageDecoder, APictureCutShortIsRefusedWhereverItEnds) {
    EXPECT_EQ(DecodePicture(BytesOf(testing::TruncatedPng())), nullptr);
    for (const Bytes& whole :
         {Picture(64, 48, true), Picture(64, 48, false), BytesOf(testing::ProgressiveJpeg(64, 0))}) {
        ASSERT_NE(DecodePicture(whole), nullptr);
        // Down to the last pixels' checksum (a PNG whose end marker alone is missing has them all).
        for (const std::size_t keep : {whole.size() / 3, whole.size() / 2, whole.size() - 16}) {
            EXPECT_EQ(DecodePicture(Bytes(whole.begin(), whole.begin() + static_cast<long>(keep))), nullptr)
                << "kept " << keep << " of " << whole.size() << " bytes";
        }
    }
}

TEST(ImageDecoder, TheLimitsAskedForHoldForSidesAndForPixels) {
    struct Case {
        int width, height;
        PictureLimits limits;
        bool decoded;
    };
    const Case cases[] = {
        {64, 32, {64, 64 * 32, 100}, true},
        {65, 32, {64, 1 << 20, 100}, false},  // one side too long
        {32, 65, {64, 1 << 20, 100}, false},  // the other
        {64, 33, {64, 64 * 32, 100}, false},  // each side allowed, not both
        {2048, 1, {2048, 2048LL * 2048, 100}, true},
    };
    for (const Case& c : cases) {
        for (bool png : {true, false}) {
            const auto texture = DecodePicture(Picture(c.width, c.height, png), c.limits);
            EXPECT_EQ(texture != nullptr, c.decoded)
                << c.width << "x" << c.height << (png ? " png" : " jpeg");
            if (texture) {
                EXPECT_EQ(texture->rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
            }
        }
    }
    // The scorer's limit refuses a few kilobytes that would unpack to 16 million pixels.
    const Bytes zeros = BytesOf(testing::ZeroPng(4096));
    EXPECT_LT(zeros.size(), 100'000u);
    EXPECT_EQ(DecodePicture(zeros, {2048, 2048LL * 2048, 100}), nullptr);
    const auto small = DecodePicture(BytesOf(testing::ZeroPng(64)), {2048, 2048LL * 2048, 100});
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->rgba[0], 0);
    EXPECT_EQ(small->rgba[3], 255);
}

TEST(ImageDecoder, AProgressiveJpegOfTooManyScansIsRefused) {
    const Bytes jpeg = BytesOf(testing::ProgressiveJpeg(128, 0));
    int scans = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    ASSERT_GT(scans, 2);
    EXPECT_NE(DecodePicture(jpeg, {256, 256 * 256, scans}), nullptr);
    EXPECT_EQ(DecodePicture(jpeg, {256, 256 * 256, scans - 1}), nullptr);
    // 3,000 empty scans: a few kilobytes that were a pass each over the whole picture.
    for (const int extra : {200, 3000})
        EXPECT_EQ(DecodePicture(BytesOf(testing::ProgressiveJpeg(128, extra))), nullptr);
}

}  // namespace
}  // namespace quillora
