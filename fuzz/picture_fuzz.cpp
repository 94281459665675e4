// Pictures from the network (the scorer's picture of a result): PNG and JPEG.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.hpp"
#include "platform/render/image_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    // Smaller than the app's limits, so that each input takes microseconds; the limits are the
    // same code whatever their values.
    const PictureLimits limits{256, 256 * 128, 30};
    const std::span<const std::uint8_t> bytes(data, size);
    const auto texture = DecodePicture(bytes, limits);
    if (!texture) return 0;
    FUZZ_CHECK(texture->width >= 1 && texture->width <= limits.maxSide);
    FUZZ_CHECK(texture->height >= 1 && texture->height <= limits.maxSide);
    FUZZ_CHECK(static_cast<long long>(texture->width) * texture->height <= limits.maxPixels);
    FUZZ_CHECK(texture->rgba.size() == static_cast<std::size_t>(texture->width) * texture->height * 4);
    // What was decoded is what the header announced.
    PictureSize announced;
    FUZZ_CHECK(ReadPictureSize(bytes, announced));
    FUZZ_CHECK(announced.width == texture->width && announced.height == texture->height);
    return 0;
}
