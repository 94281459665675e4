// The lesson service's reply to Lesson/<id>, then the limits the app cuts it to.

#include <cstddef>
#include <cstdint>

#include "fuzz/record_fuzz.hpp"
#include "lesson/lesson_records.hpp"
#include "lesson/lesson_root.hpp"
#include "platform/core/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LessonTop top;
    if (!fuzz::ReadAndRoundTrip(text, top)) return 0;
    static Log log;
    log.SetEcho(false);
    // Copied first because CutToLimits changes top in place; a missing name counts as empty.
    const std::string before = top.data && top.data->name ? *top.data->name : std::string();
    LessonRoot::CutToLimits(top, log);
    if (top.data && top.data->name) {
        FUZZ_CHECK(top.data->name->size() <= LessonRoot::MaxTitleBytes);
        // The cut may only shorten at the end: "abcdef" may become "abc" but not "bcd".
        FUZZ_CHECK(before.compare(0, top.data->name->size(), *top.data->name) == 0);
        // A cut inside a multi-byte character would break valid text; text that was malformed
        // before is exempt.
        if (fuzz::IsUtf8(before)) FUZZ_CHECK(fuzz::IsUtf8(*top.data->name));
    }
    return 0;
}
