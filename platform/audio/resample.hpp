#pragma once

// Turning a tester's WAV file into what the capture device would deliver: one channel at the
// capture rate.

#include <span>
#include <vector>

namespace quillora {

// The mean of the channels of each frame.
std::vector<float> MixToMono(std::span<const float> interleaved, int channels);

// Band-limited resampling (windowed sinc): floor(n × toRate ÷ fromRate) samples out, so one
// second in is one second out. Going down, everything above the new rate's Nyquist frequency
// is filtered out rather than folded back into the speech band.
std::vector<float> Resample(std::span<const float> mono, int fromRate, int toRate);

}  // namespace quillora
