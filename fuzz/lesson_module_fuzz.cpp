// The lesson service's reply to LessonModule/<id>, then the limits the app cuts it to.

#include <cstddef>
#include <cstdint>

#include "fuzz/record_fuzz.hpp"
#include "lesson/lesson_records.hpp"
#include "lesson/lesson_root.hpp"
#include "platform/core/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LessonDetail detail;
    if (!fuzz::ReadAndRoundTrip(text, detail)) return 0;
    static Log log;
    log.SetEcho(false);
    // The cut edits detail in place, so the comparison below needs a full copy.
    const LessonDetail before = detail;
    LessonRoot::CutToLimits(detail, log);
    if (!detail.data || !detail.data->sentences) return 0;
    const auto& sentences = *detail.data->sentences;
    FUZZ_CHECK(sentences.size() <= LessonRoot::MaxSentences);
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // The same index on both sides relies on sentences being dropped from the end only; losing
        // one in the middle would pair the rest with the wrong originals, which the check on no is
        // there to catch.
        const auto& was = (*before.data->sentences)[i];
        const auto& now = sentences[i];
        FUZZ_CHECK(now.no == was.no);
        if (now.text) {
            FUZZ_CHECK(now.text->size() <= LessonRoot::MaxTextBytes);
            FUZZ_CHECK(was.text->compare(0, now.text->size(), *now.text) == 0);
            // Text that was malformed before the cut may stay malformed.
            if (fuzz::IsUtf8(*was.text)) FUZZ_CHECK(fuzz::IsUtf8(*now.text));
        }
        // Names are checked for length alone, not for being a prefix or for UTF-8.
        if (now.name) FUZZ_CHECK(now.name->size() <= LessonRoot::MaxNameBytes);
    }
    return 0;
}
