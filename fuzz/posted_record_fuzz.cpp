// The lesson service reading a learning record a client posted.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "services/lesson_routes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto record = quillora::services::ParsePostedRecord(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!record) {
        // A refusal has to give its reason, so each way of returning no record must fill error.
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // Both NaN and the infinities fail here; JSON has no number for them.
    FUZZ_CHECK(std::isfinite(record->score));
    return 0;
}
