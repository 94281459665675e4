// A day file of the daily sentence store, <yyyy>/<MM>/<dd>.json, then the limits the app cuts it to.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "daily/daily_records.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "fuzz/record_fuzz.hpp"
#include "platform/core/log.hpp"

// Parses the input as one day, cuts a copy-checked record to the limits and compares the result
// with what was there before. Input that does not parse ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    AllSentence day;
    if (!fuzz::ReadAndRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size), day)) return 0;
    static Log log;
    log.SetEcho(false);
    // Taken before the cut, which changes `day` in place.
    const AllSentence before = day;
    LoadEveryDaySentence::CutToLimits(day, log);
    if (!day.Data) return 0;
    FUZZ_CHECK(day.Data->size() <= LoadEveryDaySentence::MaxSentences);
    // Exactly the surplus goes: a day within the limit must keep its full count.
    FUZZ_CHECK(day.Data->size() == std::min(before.Data->size(), LoadEveryDaySentence::MaxSentences));
    for (std::size_t i = 0; i < day.Data->size(); ++i) {
        const SpeakSentence& was = (*before.Data)[i];
        const SpeakSentence& now = (*day.Data)[i];
        FUZZ_CHECK(now.No == was.No && now.Date == was.Date);
        for (const auto& [cut, whole] :
             {std::pair{&now.TextEn, &was.TextEn}, std::pair{&now.TextCht, &was.TextCht}}) {
            // An absent text must stay absent, and a present one may be shortened but not removed.
            FUZZ_CHECK(cut->has_value() == whole->has_value());
            if (!*cut) continue;
            FUZZ_CHECK((*cut)->size() <= LoadEveryDaySentence::MaxTextBytes);
            FUZZ_CHECK((*whole)->compare(0, (*cut)->size(), **cut) == 0);
            // Valid text must not be cut inside a character: a three-byte one straddling the limit
            // has to go whole.
            if (fuzz::IsUtf8(**whole)) FUZZ_CHECK(fuzz::IsUtf8(**cut));
        }
    }
    return 0;
}
