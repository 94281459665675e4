// The scorer's reply, as every panel reads it, and the learning record made from it.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/record_fuzz.hpp"
#include "speech/voice_records.hpp"
#include "speech/voice_scoring.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VoiceResult mapped;
    fuzz::ReadAndRoundTrip(text, mapped);
    VoiceResult result;
    if (!ReadScoringReply(text, result)) return 0;
    // A reply read as scored has a real score: it picks a band and goes into the learning
    // record as a number, never as null.
    FUZZ_CHECK(std::isfinite(result.Score));
    FUZZ_CHECK(ScoreBand(result.Score) >= 0);
    VoiceRecord record;
    record.id = result.Id;
    record.score = result.Score;
    record.wordScores = result.WordScores;
    const std::string body = WriteJson(record);
    FUZZ_CHECK(body.find("\"score\":null") == std::string::npos);
    FUZZ_CHECK(!nlohmann::json::parse(body, nullptr, false).is_discarded());
    return 0;
}
