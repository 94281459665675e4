#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/wav_reader.hpp"

namespace quillora::testing {

// A real MP3 of a quiet tone, `seconds` long, made with libmp3lame (no file on disk).
std::vector<std::uint8_t> MakeMp3(float seconds, int rate = 16000);

// 16-bit mono PCM samples of a tone with pauses, like a short spoken phrase.
std::vector<std::int16_t> ToneSamples(float seconds, int rate);

// What a microphone hears of ToneSamples: mono float samples at `rate`, ready for a WavFileMicrophone.
WavData Voice(float seconds, int rate = 8000);

// A PCM16 mono WAV file's bytes.
std::vector<std::uint8_t> MakeWav(const std::vector<std::int16_t>& samples, int rate);

}  // namespace quillora::testing
