#pragma once

// RIFF/WAVE files: the app's own recordings (16-bit PCM, as written for the scorer) and
// whatever a tester feeds the WAV microphone (8/16/24/32-bit PCM, 32/64-bit float).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

struct WavData {
    int frequency = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved, -1..1

    int Frames() const {
        return channels > 0 ? static_cast<int>(samples.size() / static_cast<std::size_t>(channels)) : 0;
    }
};

// None when the bytes are not a WAV file we can read; `error` (if given) says why.
std::optional<WavData> ReadWav(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// The audio as a clip; null when it does not fit one.
std::shared_ptr<AudioClip> ClipFromWav(const WavData& wav, std::string name);

}  // namespace quillora
