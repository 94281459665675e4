#pragma once
// One reply record through the JSON mapping: whatever the bytes, reading never crashes, and a
// record that was read writes back as JSON that reads again and then writes the same.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "platform/json/json_record.hpp"

namespace quillora::fuzz {

template <class Record>
bool ReadAndRoundTrip(std::string_view text, Record& record) {
    if (!ReadJson(text, record)) return false;
    const std::string once = WriteJson(record);
    FUZZ_CHECK(!nlohmann::json::parse(once, nullptr, false).is_discarded());
    Record again{};
    FUZZ_CHECK(ReadJson(once, again));
    // A value JSON cannot carry (an infinite float) goes out as null and comes back as the
    // default: after one round trip the text no longer changes.
    const std::string twice = WriteJson(again);
    Record third{};
    FUZZ_CHECK(ReadJson(twice, third));
    FUZZ_CHECK(WriteJson(third) == twice);
    return true;
}

// True when `text` is well-formed UTF-8.
inline bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace quillora::fuzz
