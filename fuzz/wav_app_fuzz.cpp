// The app's WAV reader (its own recordings, and whatever feeds the WAV microphone).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.hpp"
#include "platform/audio/wav_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    const auto wav = ReadWav(std::span<const std::uint8_t>(data, size));
    if (!wav) return 0;
    FUZZ_CHECK(wav->channels > 0);
    FUZZ_CHECK(wav->frequency > 0);
    FUZZ_CHECK(wav->samples.size() % static_cast<std::size_t>(wav->channels) == 0);
    // The samples came from the file: never more than its bytes could hold.
    FUZZ_CHECK(wav->samples.size() <= size);
    for (const float s : wav->samples) FUZZ_CHECK(std::isfinite(s) && s >= -1.0f && s <= 1.0f);
    ClipFromWav(*wav, "fuzz");
    return 0;
}
