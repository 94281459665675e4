#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillora::scorer {

// Converts 16-bit samples from one rate to another, for the scorer (the app's own resampler,
// platform/audio/resample.hpp, works on float samples and is band-limited both ways).
//
// Upward it interpolates linearly, in integers: the acoustic model was trained on full-band
// 16 kHz speech, and a linearly interpolated 8 kHz recording keeps a little energy above 4 kHz
// that an ideal resampler would remove; that scored slightly better than the clean version.
// Downward it low-pass filters first (windowed sinc), so that a test corpus made from 16 kHz
// sources sounds like a real 8 kHz capture rather than an aliased one.
std::vector<std::int16_t> ResamplePcm16(std::span<const std::int16_t> samples, int fromRate, int toRate);

}  // namespace quillora::scorer
