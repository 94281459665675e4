#pragma once

#include <filesystem>
#include <string>

namespace quillora::scorer {

// The acoustic model was trained on full-band 16 kHz speech; the app captures 8 kHz. A
// linear transform of each codebook's Gaussian means (narrowband/narrowband.transform, made
// by narrowband/make_transform.py) moves the model to speech as the scorer hears it: one
// transform for the speech phones' codebooks, one for the silence and noise phones'.
//
// Reads the model's means (the trainer's binary parameter format), transforms every Gaussian
// of each codebook by its class's transform and writes them, in the same format, to `out`,
// for the decoder's "-mean" setting. On any fault (a missing or malformed file, a transform
// that does not fit the model) writes nothing, says why in `error` and returns false.
bool WriteNarrowbandMeans(const std::filesystem::path& means, const std::filesystem::path& transform,
                          const std::filesystem::path& out, std::string* error);

}  // namespace quillora::scorer
