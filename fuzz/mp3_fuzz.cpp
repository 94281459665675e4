// MPEG audio decoding: a sentence's model audio is whatever a reply's address served.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.hpp"
#include "platform/audio/mp3_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto clip = quillora::DecodeMp3(std::span<const std::uint8_t>(data, size), "fuzz", &error);
    if (!clip) return 0;
    FUZZ_CHECK(clip->Channels() > 0);
    FUZZ_CHECK(clip->Frequency() > 0);
    for (const float s : clip->Data()) FUZZ_CHECK(std::isfinite(s));
    return 0;
}
