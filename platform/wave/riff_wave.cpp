/*
 * Finds the format block and the sample bytes of a RIFF/WAVE file by stepping from one chunk
 * header to the next. The first chunk of each kind counts and later ones are skipped. The sample
 * data returned is a view into the caller's bytes, which must outlive it.
 */
#include "platform/wave/riff_wave.hpp"

#include <algorithm>
#include <cstring>

namespace quillora {
namespace {

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool Tag(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

constexpr std::uint16_t Extensible = 0xFFFE;

}  // namespace

std::optional<WaveLayout> FindWaveLayout(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE"))
        return std::nullopt;
    WaveLayout layout;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = U32(chunk + 4);
        const std::size_t body = at + 8;
        // Cannot wrap: the loop condition guarantees that the 8-byte header fits, so `body` is at
        // most the file's size.
        const std::size_t available = bytes.size() - body;
        if (Tag(chunk, "fmt ") && !layout.hasFormat) {
            layout.hasFormat = true;
            layout.formatSize = static_cast<std::uint32_t>(size);
            layout.formatInFile = std::min(size, available);
            // A shorter block leaves the encoding, channels, rate and bits at 0 although hasFormat
            // is true. The offsets below count from the chunk's header, 8 bytes before the block.
            if (layout.formatInFile >= 16) {
                layout.encoding = U16(chunk + 8);
                layout.channels = U16(chunk + 10);
                layout.rate = U32(chunk + 12);
                layout.bits = U16(chunk + 22);
                // WAVE_FORMAT_EXTENSIBLE names the real encoding in the first two bytes of
                // its sub-format GUID, 24 bytes into the block.
                layout.extensible = layout.encoding == Extensible;
                if (layout.extensible) layout.encoding = layout.formatInFile >= 26 ? U16(chunk + 8 + 24) : 0;
            }
        } else if (Tag(chunk, "data") && !layout.hasData) {
            layout.hasData = true;
            layout.dataBeforeFormat = !layout.hasFormat;
            layout.data = bytes.subspan(body, std::min(size, available));
        }
        // The chunk runs past the end of the file, so no header can follow it.
        if (size > available) break;
        // Adds the padding byte of an odd size: a 5-byte body at 20 puts the next header at 26.
        at = body + size + (size & 1);
    }
    return layout;
}

}  // namespace quillora
