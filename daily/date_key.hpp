#pragma once

// Days as the daily screen and the calendar carry them: a date triple (year, month, day) in
// one three-component float vector, and a date key, the day's digits read as one integer
// (2018-05-01 is 20180501), so that comparing keys compares days.

#include <cstdint>
#include <string>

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

// A number in the general format: at most seven significant digits, no trailing zeros, "."
// as the decimal point (85, 72.5, 2019).
std::string GeneralNumber(float value);

// "(2019, 3, 7)": a triple for the log.
std::string TripleText(DateTriple triple);

}  // namespace quillora
