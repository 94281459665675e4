#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::scorer {

// 16-bit mono samples at their own rate: the only audio the scorer takes in.
struct PcmAudio {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;

    double Seconds() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// Reads a RIFF/WAVE file holding 16-bit PCM, one channel: the service's strict reader (the
// app's platform/audio/wav_reader.hpp takes any common encoding and channel count; both walk
// the file with platform/wave). Chunks other than "fmt " and "data"
// are skipped; a data chunk whose size runs past the end keeps the samples that are there,
// because a recorder that stopped before patching its header still made a usable recording.
// Anything else (other encodings, stereo, a rate outside 4–192 kHz) is refused with a reason.
std::optional<PcmAudio> ParseStrictPcm16Wav(std::string_view bytes, std::string* error);

// The canonical 44-byte-header form of `audio`.
std::string EncodeWav(const PcmAudio& audio);

}  // namespace quillora::scorer
