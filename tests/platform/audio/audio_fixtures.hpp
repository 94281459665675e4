#pragma once

// Sounds made in the test itself: sines, WAV bytes in several sample formats, and MP3 bytes
// encoded with libmp3lame (so no binary fixture lives in the tree).

#include <cstdint>
#include <string>
#include <vector>

namespace quillora::testing {

// Interleaved: every channel carries the same tone, channel k scaled by 1/(k+1).
std::vector<float> Sine(double hz, double seconds, int rate, int channels = 1, float amplitude = 0.5f);

enum class WavFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, ExtensiblePcm16 };

// A WAV file of the samples; `extraChunk` puts a LIST chunk of odd length before the format.
std::vector<std::uint8_t> MakeWav(const std::vector<float>& samples, int channels, int rate, WavFormat format,
                                  bool extraChunk = false);

// An MP3 (CBR, with the LAME tag that tells the decoder the exact length, or without it: the
// decoder then only knows the length once it has decoded the stream).
std::vector<std::uint8_t> EncodeMp3(const std::vector<float>& samples, int channels, int rate, int kbps = 64,
                                    bool lengthTag = true);

// Frequency estimate from upward zero crossings of one channel.
double ToneHz(const std::vector<float>& samples, int channels, int rate);
float Peak(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX);

}  // namespace quillora::testing
