// A day file of the daily sentence store, <yyyy>/<MM>/<dd>.json.

#include <cstddef>
#include <cstdint>

#include "daily/daily_records.hpp"
#include "fuzz/record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillora::AllSentence day;
    quillora::fuzz::ReadAndRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size), day);
    return 0;
}
