/*
 * Converts days between float triples, integer keys and digit text, and works out month lengths
 * and weekdays. Input that cannot be converted gives 0 or an empty optional instead of an
 * exception, so callers must check for these. The functions keep no state, and only LocalToday
 * asks the engine for anything.
 */
#include "calendar/dates.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/engine.hpp"

namespace quillora {

std::int32_t TruncateToInt(float value) {
    // Written as a negated "less than" so that NaN, which fails every comparison, also returns 0
    // before the cast, whose result would be undefined.
    if (!(std::fabs(value) < 2147483520.0f)) return 0;  // the largest float below 2^31
    return static_cast<std::int32_t>(value);
}

CalendarDay DayOf(DateTriple triple) {
    return {TruncateToInt(triple.x), TruncateToInt(triple.y), TruncateToInt(triple.z)};
}

// Years, months and days are small enough for a float to hold exactly. A whole date key is not:
// above 16777216 a float skips odd integers, so 20190307 would change.
DateTriple TripleOf(std::int32_t year, std::int32_t month, std::int32_t day) {
    return {static_cast<float>(year), static_cast<float>(month), static_cast<float>(day)};
}

// The zero padding keeps keys in date order: 7 March 2019 gives 20190307, below 20191201 for 1
// December, whatever the number of digits in the month.
std::int32_t DateKey(std::int32_t year, std::int32_t month, std::int32_t day) {
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    if (n <= 0 || n >= static_cast<int>(sizeof text)) return 0;
    std::int32_t key = 0;
    const auto [end, error] = std::from_chars(text, text + n, key);
    // Parsing must use up the whole text. A month of -1 gives "2019-101", where reading stops at
    // the minus sign, so the key is 0 instead of 2019.
    if (error != std::errc{} || end != text + n) return 0;
    return key;
}

CalendarDay LocalToday(Engine& engine) {
    auto part = [&engine](const char* format) {
        const std::string text = engine.FormatLocalTime(format);
        std::int32_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    return {part("yyyy"), part("MM"), part("dd")};
}

bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::array<std::int32_t, 12> MonthLengths(std::int32_t year) {
    return {31, IsLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

std::int32_t MonthLength(std::int32_t year, std::int32_t month) {
    if (month < 1 || month > 12) return 0;
    return MonthLengths(year)[static_cast<std::size_t>(month - 1)];
}

// For 1 March 2019 the sum is 2019 + 1 + 6 + 504 - 20 + 5 + 2 = 2517, which leaves 4 after
// division by 7: Friday counted from Monday, so column 5.
std::int32_t WeekDayColumn(std::int32_t y, std::int32_t m, std::int32_t d) {
    // January and February count as months 13 and 14 of the year before.
    if (m == 1 || m == 2) {
        m += 12;
        y -= 1;
    }
    // Monday 0 to Sunday 6; C++ division truncates toward zero, as the formula wants.
    std::int32_t w = (y + d + 2 * m + y / 4 - y / 100 + y / 400 + (3 * m + 3) / 5) % 7;
    if (w < 0) w += 7;
    return w == 6 ? 0 : w + 1;
}

bool IsEightDigits(std::string_view text) {
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<CalendarDay> DayOfDigits(std::string_view text) {
    if (!IsEightDigits(text)) return std::nullopt;
    auto number = [text](std::size_t at, std::size_t length) {
        std::int32_t value = 0;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    const CalendarDay day{number(0, 4), number(4, 2), number(6, 2)};
    // MonthLength gives 0 for a month such as 13, so no day passes there; "20190229" fails because
    // that February has 28 days.
    if (day.day < 1 || day.day > MonthLength(day.year, day.month)) return std::nullopt;
    return day;
}

std::string GeneralNumber(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[48];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    std::string out = text;
    if (out == "-0") out = "0";
    return out;
}

std::string TripleText(DateTriple triple) {
    // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in `"(" + …` that cannot
    // happen (its bug 105329), and -Werror would stop the release build.
    std::string text = "(";
    text += GeneralNumber(triple.x);
    text += ", ";
    text += GeneralNumber(triple.y);
    text += ", ";
    text += GeneralNumber(triple.z);
    text += ")";
    return text;
}

}  // namespace quillora
