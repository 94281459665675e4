#pragma once

// Pictures that arrive at run time (the scorer's picture of a result) as bytes: PNG or JPEG,
// decoded with SDL_image into the RGBA texture a raw image shows. The engine reaches this
// through EngineServices::decodeImage, so features never see SDL.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/widgets.hpp"

namespace quillora {

// Larger pictures are refused before decoding: a few compressed bytes can announce a picture
// of gigabytes.
inline constexpr int MaxDecodedSide = 8192;
inline constexpr long long MaxDecodedPixels = 16LL * 1024 * 1024;

// The picture's width and height as its header states them, or none when the bytes are not
// a PNG or JPEG file whose header can be read.
struct PictureSize {
    int width = 0;
    int height = 0;
};
bool ReadPictureSize(std::span<const std::uint8_t> bytes, PictureSize& size);

// Null for anything but a whole PNG or JPEG picture within the limits above.
std::shared_ptr<Texture> DecodePicture(std::span<const std::uint8_t> bytes);

}  // namespace quillora
