/*
 * Hands weekday questions to the shared WeekDayColumn, so its columns agree with the calendar's,
 * and computes month lengths without storing them.
 */
#include "calendar/gen_calendar.hpp"

#include "calendar/dates.hpp"

namespace quillora {

void GenCalendar::GenMonthPage(std::int32_t year, std::int32_t /*month*/) {
    [[maybe_unused]] const auto lengths = MonthLengths(year);
}

std::int32_t GenCalendar::CaculateWeekDay(std::int32_t y, std::int32_t m, std::int32_t d) const {
    return WeekDayColumn(y, m, d);
}

}  // namespace quillora
