#include "platform/render/image_decoder.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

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
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
    const long long w = BigEndian32(b, 16), h = BigEndian32(b, 20);
    constexpr int Beyond = PictureLimits::DefaultSide + 1;
    size = {w > Beyond ? Beyond : static_cast<int>(w), h > Beyond ? Beyond : static_cast<int>(h)};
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

bool Within(long long width, long long height, const PictureLimits& limits) {
    return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
           width * height <= limits.maxPixels;
}

// libpng's own reader of bytes in memory fails on a read past their end, and its simplified
// interface turns every error into a false return (warnings are kept in the image, never
// printed): nothing of the picture reaches the terminal.
bool DecodePng(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return false;
    if (!Within(image.width, image.height, limits)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // Frees the image whether or not it succeeds.
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// ---- JPEG: libjpeg reports errors by calling a function that must not return, so it jumps back
// to the decode. Everything the jump passes over is plain C data of this struct.
struct JpegDecode {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf failed;
    int maxScans;
    std::span<const std::uint8_t> bytes;
};

JpegDecode& DecodeOf(j_common_ptr info) {
    // The decompress struct is the first member, so its address is the struct's.
    return *reinterpret_cast<JpegDecode*>(info);
}

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(DecodeOf(info).failed, 1); }

// A warning is damaged data (a byte that is not where it should be, a scan cut short): the
// picture is not shown half made up. Trace messages (level above 0) are dropped.
void JpegMessage(j_common_ptr info, int level) {
    if (level < 0) JpegFail(info);
}

// Before each pass of the decoder: a progressive picture of too many scans stops here.
void JpegProgress(j_common_ptr info) {
    JpegDecode& decode = DecodeOf(info);
    if (decode.info.input_scan_number > decode.maxScans) JpegFail(info);
}

void JpegSourceStart(j_decompress_ptr) {}
void JpegSourceEnd(j_decompress_ptr) {}
// All the bytes are in the buffer from the start: asking for more is a picture cut short (the
// library's own memory reader would make up an end and go on).
boolean JpegSourceFill(j_decompress_ptr info) { JpegFail(reinterpret_cast<j_common_ptr>(info)); }
void JpegSourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    if (static_cast<std::size_t>(count) > info->src->bytes_in_buffer)
        JpegFail(reinterpret_cast<j_common_ptr>(info));
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

bool DecodeJpegWith(JpegDecode& d, const PictureLimits& limits, Texture& out) {
    if (setjmp(d.failed) != 0) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = JpegFail;
    d.errors.emit_message = JpegMessage;
    jpeg_create_decompress(&d.info);
    d.source.next_input_byte = d.bytes.data();
    d.source.bytes_in_buffer = d.bytes.size();
    d.source.init_source = JpegSourceStart;
    d.source.fill_input_buffer = JpegSourceFill;
    d.source.skip_input_data = JpegSourceSkip;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = JpegSourceEnd;
    d.info.src = &d.source;
    d.progress.progress_monitor = JpegProgress;
    d.info.progress = &d.progress;
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK ||
        !Within(d.info.image_width, d.info.image_height, limits)) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    // A progressive picture keeps all its coefficients until its last scan; with the size
    // checked, this only stops what the header does not show.
    d.info.mem->max_memory_to_use = static_cast<long>(limits.maxPixels) * 16;
    d.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 4) {
        jpeg_destroy_decompress(&d.info);
        return false;
    }
    out.width = static_cast<int>(d.info.output_width);
    out.height = static_cast<int>(d.info.output_height);
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    out.rgba.resize(row * static_cast<std::size_t>(out.height));
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW line = out.rgba.data() + row * d.info.output_scanline;
        jpeg_read_scanlines(&d.info, &line, 1);
    }
    jpeg_finish_decompress(&d.info);
    jpeg_destroy_decompress(&d.info);
    return true;
}

bool DecodeJpeg(std::span<const std::uint8_t> bytes, const PictureLimits& limits, Texture& out) {
    JpegDecode decode{};
    decode.maxScans = limits.maxScans;
    decode.bytes = bytes;
    return DecodeJpegWith(decode, limits, out);
}

}  // namespace

bool ReadPictureSize(std::span<const std::uint8_t> bytes, PictureSize& size) {
    if (IsPng(bytes)) return PngSize(bytes, size);
    if (IsJpeg(bytes)) return JpegSize(bytes, size);
    return false;
}

std::shared_ptr<Texture> DecodePicture(std::span<const std::uint8_t> bytes, const PictureLimits& limits) {
    PictureSize announced;
    if (!ReadPictureSize(bytes, announced) || !Within(announced.width, announced.height, limits))
        return nullptr;
    auto texture = std::make_shared<Texture>();
    const bool decoded =
        IsPng(bytes) ? DecodePng(bytes, limits, *texture) : DecodeJpeg(bytes, limits, *texture);
    if (!decoded || texture->width != announced.width || texture->height != announced.height) return nullptr;
    return texture;
}

}  // namespace quillora
