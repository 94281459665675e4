#pragma once

// The layout of a RIFF/WAVE file, shared by the app's lenient reader (platform/audio/wav_reader)
// and the scorer's strict one (services/scorer/wav_file): where the format block and the
// samples are. What encodings to accept is each reader's own rule.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillora {

struct WaveLayout {
    bool hasFormat = false;
    std::uint32_t formatSize = 0;  // the first format block's size as its header says
    std::size_t formatInFile = 0;  // how much of it the file holds
    bool extensible = false;       // WAVE_FORMAT_EXTENSIBLE: the encoding is its sub-format's
    std::uint16_t encoding = 0;    // 1 integer PCM, 3 float; 0 if extensible without a sub-format
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
    bool hasData = false;
    bool dataBeforeFormat = false;       // the first data chunk came before any format block
    std::span<const std::uint8_t> data;  // the first data chunk, as much of it as the file holds
};

inline constexpr std::uint16_t WaveIntegerPcm = 1;
inline constexpr std::uint16_t WaveFloat = 3;

// Walks the chunks of a RIFF/WAVE file in any order; null when the bytes do not start as one.
// Chunk sizes are not trusted past the file's real length (a recorder that stopped before
// patching its header leaves them too large), and chunks are padded to an even length.
std::optional<WaveLayout> FindWaveLayout(std::span<const std::uint8_t> bytes);

}  // namespace quillora
