#pragma once
// Calendar and clock helpers of the service: UTC time stamps for stored records and the
// local "today" that bounds the daily sentence store (the app picks its day by local date).
#include <chrono>
#include <string>

namespace quillora::services {

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 sees a 0 in the defaulted comparison
    auto operator<=>(const CivilDate&) const = default;
};

// "2024-05-01T09:30:12.345Z"
std::string UtcTimestamp(std::chrono::system_clock::time_point when);
std::string UtcTimestampNow();
// The same, appended to `out`; the calendar part is worked out once a second per thread (for a
// log line per request).
void AppendUtcTimestamp(std::string& out, std::chrono::system_clock::time_point when);

CivilDate LocalToday();
bool IsValidDate(const CivilDate& date);

}  // namespace quillora::services
