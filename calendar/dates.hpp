#pragma once

// Every piece of date arithmetic of the app, for the calendar and the daily screen alike.
//
// Days are carried two ways: a date triple (year, month, day) in one three-component float
// vector, and a date key, the day's digits read as one integer (2018-05-01 is 20180501), so
// that comparing keys compares days. The sentence store writes a day as eight digits
// yyyymmdd.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/geometry.hpp"

namespace quillora {

class Engine;

using DateTriple = Vec3;

struct CalendarDay {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

// A float turned into an integer by dropping its fraction (toward zero); values no 32-bit
// integer holds (and NaN) give 0.
std::int32_t TruncateToInt(float value);

// The triple's three numbers, each truncated toward zero.
CalendarDay DayOf(DateTriple triple);
DateTriple TripleOf(std::int32_t year, std::int32_t month, std::int32_t day);

// The year written with at least four digits, month and day with at least two, concatenated
// and read back as an integer; 0 when the digits make no 32-bit integer.
std::int32_t DateKey(std::int32_t year, std::int32_t month, std::int32_t day);
inline std::int32_t DateKey(const CalendarDay& d) { return DateKey(d.year, d.month, d.day); }

// Today on the device: the local date written as "yyyy", "MM" and "dd", each read back.
CalendarDay LocalToday(Engine& engine);

// February has 29 days in a year divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(std::int32_t year);
// The lengths of the twelve months of `year`, January first.
std::array<std::int32_t, 12> MonthLengths(std::int32_t year);
// 0 for a month outside 1..12.
std::int32_t MonthLength(std::int32_t year, std::int32_t month);
// The column of a day in a week that starts on Sunday: 0 (Sunday) to 6 (Saturday).
std::int32_t WeekDayColumn(std::int32_t year, std::int32_t month, std::int32_t day);

// Exactly eight ASCII digits, the store's way of writing a day (which need not exist).
bool IsEightDigits(std::string_view text);
// The day eight digits yyyymmdd name; none for anything else or a day the month does not have.
std::optional<CalendarDay> DayOfDigits(std::string_view text);

// A number in the general format: at most seven significant digits, no trailing zeros, "."
// as the decimal point (85, 72.5, 2019).
std::string GeneralNumber(float value);

// "(2019, 3, 7)": a triple for the log.
std::string TripleText(DateTriple triple);

}  // namespace quillora
