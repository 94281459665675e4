#pragma once

// Pictures made in the test itself, as a broken or hostile service could send them: PNG chunks
// with their checksums, pictures cut short, small files that unpack to millions of pixels, and
// progressive JPEGs of many scans (so no binary fixture lives in the tree).

#include <cstdint>
#include <string>

namespace quillora::testing {

// A PNG chunk: length, type, data and the CRC-32 of type and data.
std::string PngChunk(const char* type, const std::string& data);
// The signature and an IHDR of 8 bits per sample in `colourType` (0 grey, 2 RGB, 6 RGBA).
std::string PngHeader(std::uint32_t width, std::uint32_t height, int colourType);
// A result picture cut short inside the text chunk before its pixels: 275 bytes.
std::string TruncatedPng();
// A grey picture of `side`² zeros: a few kilobytes that unpack to `side`² pixels.
std::string ZeroPng(std::uint32_t side);
// A progressive grey JPEG of `side`² whose last scan is repeated `extraScans` times without data.
std::string ProgressiveJpeg(int side, int extraScans);

}  // namespace quillora::testing
