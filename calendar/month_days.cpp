#include "calendar/month_days.hpp"

namespace quillora {

bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::array<std::int32_t, 12> MonthLengths(std::int32_t year) {
    return {31, IsLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

std::int32_t MonthLength(std::int32_t year, std::int32_t month) {
    if (month < 1 || month > 12) return 0;
    return MonthLengths(year)[static_cast<std::size_t>(month - 1)];
}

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

}  // namespace quillora
