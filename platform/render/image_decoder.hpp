#pragma once

// Pictures that arrive at run time (the scorer's picture of a result) as bytes: PNG or JPEG,
// decoded by libpng and libjpeg into the RGBA texture a raw image shows. The engine reaches
// this through EngineServices::decodeImage, so features never see the decoders.
//
// The bytes come from the network, so the reading is strict: a picture cut short, a chunk or
// segment that runs past the end, a checksum that fails or a warning of damaged data each make
// the decode fail (never a picture completed with made-up rows, never a reader that waits for
// bytes that do not come); the size is checked against the limits before any pixel is decoded,
// and a progressive JPEG may hold only so many scans (each scan is another pass over the whole
// picture, and scans can be empty: a few bytes each).

#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/widgets.hpp"

namespace quillora {

// The picture's width and height as its header states them, or none when the bytes are not
// a PNG or JPEG file whose header can be read.
struct PictureSize {
    int width = 0;
    int height = 0;
};
bool ReadPictureSize(std::span<const std::uint8_t> bytes, PictureSize& size);

// Null for anything but a whole PNG or JPEG picture within `limits`.
std::shared_ptr<Texture> DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits = {});

}  // namespace quillora
