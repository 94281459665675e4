/*
 * Writes clock instants as UTC text with milliseconds, reads today's local date and checks
 * calendar dates. AppendUtcTimestamp takes its calendar part from UtcTimestamp and keeps it in
 * thread-local variables, so it needs no lock.
 */
#include "services/time_text.hpp"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace quillora::services {

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

std::string UtcTimestampNow() { return UtcTimestamp(std::chrono::system_clock::now()); }

void AppendUtcTimestamp(std::string& out, std::chrono::system_clock::time_point when) {
    thread_local std::int64_t cachedSecond = -1;
    thread_local std::string cachedText;  // "2024-05-01T09:30:12."
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::int64_t second = millis / 1000;
    // Within the same second only the three millisecond digits are worked out anew.
    if (second != cachedSecond) {
        cachedText = UtcTimestamp(when);
        // The 24 characters of a stamp become 20.
        cachedText.resize(cachedText.size() - 4);  // keeps the dot, drops "345Z"
        cachedSecond = second;
    }
    out += cachedText;
    const auto rest = static_cast<int>(millis % 1000);
    out += static_cast<char>('0' + rest / 100);
    // Digit by digit keeps leading zeros: 45 ms gives 0, then 45 / 10 % 10 = 4, then 5.
    out += static_cast<char>('0' + rest / 10 % 10);
    out += static_cast<char>('0' + rest % 10);
    out += 'Z';
}

CivilDate LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, hence the two additions.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool IsValidDate(const CivilDate& date) {
    using namespace std::chrono;
    if (date.year < 1 || date.year > 9999) return false;
    // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
    return year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                          day{static_cast<unsigned>(date.day)}}
        .ok();
}

}  // namespace quillora::services
