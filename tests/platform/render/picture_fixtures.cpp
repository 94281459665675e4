/*
 * Builds PNG and JPEG files as byte strings in memory. The PNGs are put together by hand from
 * PngHeader and PngChunk, with zlib giving the checksums and packed pixels; the JPEG is encoded by
 * libjpeg and its finished bytes are then edited. The strings can contain NULs, so their length
 * must come from size().
 */
#include "tests/platform/render/picture_fixtures.hpp"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// After <cstdio>: the header uses FILE without including it.
#include <jpeglib.h>

namespace quillora::testing {

// `type` must point to at least four characters, as exactly four are read. The length field counts
// `data` alone, so an empty chunk takes 12 bytes.
std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    const auto put32 = [&chunk](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xFF);
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    chunk += body;
    put32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    return chunk;
}

std::string PngHeader(std::uint32_t width, std::uint32_t height, int colourType) {
    std::string ihdr;
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    ihdr += static_cast<char>(8);
    ihdr += static_cast<char>(colourType);
    ihdr += std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr);
}

std::string TruncatedPng() {
    const std::string text = std::string("Comment") + '\0' + [] {
        std::string t;
        for (int i = 0; i < 40; ++i) t += "scored picture ";
        return t;
    }();
    // The header takes 33 bytes and the chunk's length and type 8, so 234 of its announced 608
    // data bytes remain.
    return (PngHeader(960, 300, 6) + PngChunk("tEXt", text)).substr(0, 275);
}

std::string ZeroPng(std::uint32_t side) {
    const std::size_t row = side + 1;  // a filter byte, then the pixels
    const std::vector<Bytef> raw(row * side, 0);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<Bytef> packed(packedSize);
    // Lowers packedSize from the worst-case bound to the real length, which the IDAT chunk below
    // relies on.
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    return PngHeader(side, side, 0) +
           PngChunk("IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize)) +
           PngChunk("IEND", "");
}

std::string ProgressiveJpeg(int side, int extraScans) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With `out` null, libjpeg allocates the buffer itself, and it must be released with free once
    // copied.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(side);
    c.image_height = static_cast<JDIMENSION>(side);
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> line(static_cast<std::size_t>(side), 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const std::string whole(reinterpret_cast<const char*>(out), size);
    std::free(out);
    const std::size_t lastScan = whole.rfind("\xFF\xDA");
    // The length field counts itself but not the two marker bytes. With one component it is 8, so
    // 10 bytes are copied: the scan's header without its data.
    const std::size_t scanLength = 2 + ((static_cast<unsigned char>(whole[lastScan + 2]) << 8) |
                                        static_cast<unsigned char>(whole[lastScan + 3]));
    // Drops the end marker so that the repeated scans come before it; the return puts it back.
    std::string jpeg = whole.substr(0, whole.size() - 2);
    for (int i = 0; i < extraScans; ++i) jpeg += whole.substr(lastScan, scanLength);
    return jpeg + "\xFF\xD9";
}

}  // namespace quillora::testing
