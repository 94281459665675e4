// The scorer's WAV reader: any body a client posts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "services/scorer/wav_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora::scorer;
    std::string reason;
    const auto audio =
        ParseStrictPcm16Wav(std::string_view(reinterpret_cast<const char*>(data), size), &reason);
    if (!audio) {
        FUZZ_CHECK(!reason.empty());
        return 0;
    }
    FUZZ_CHECK(audio->samples.size() * 2 <= size);
    // What it read, written in the canonical form, reads back the same.
    const auto again = ParseStrictPcm16Wav(EncodeWav(*audio), &reason);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->sampleRate == audio->sampleRate);
    FUZZ_CHECK(again->samples == audio->samples);
    return 0;
}
