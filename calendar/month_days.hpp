#pragma once

#include <array>
#include <cstdint>

namespace quillora {

// February has 29 days in a year divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(std::int32_t year);
// The lengths of the twelve months of `year`, January first.
std::array<std::int32_t, 12> MonthLengths(std::int32_t year);
// 0 for a month outside 1..12.
std::int32_t MonthLength(std::int32_t year, std::int32_t month);
// The column of a day in a week that starts on Sunday: 0 (Sunday) to 6 (Saturday).
std::int32_t WeekDayColumn(std::int32_t year, std::int32_t month, std::int32_t day);

}  // namespace quillora
