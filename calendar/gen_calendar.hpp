#pragma once

#include <cstdint>

#include "platform/core/component.hpp"

namespace quillora {

// Builds a month's page of day lengths and throws it away: nothing on screen depends on it.
class GenCalendar : public ComponentOf<GenCalendar> {
public:
    static constexpr std::string_view ComponentName = "GenCalendar";

    std::int32_t nowYear = 0;
    std::int32_t nowMonth = 0;

    void GenMonthPage(std::int32_t year, std::int32_t month);
    std::int32_t CaculateWeekDay(std::int32_t y, std::int32_t m, std::int32_t d) const;
};

// A day number of the calendar screen; it keeps nothing and does nothing.
class MyDateNum : public ComponentOf<MyDateNum> {
public:
    static constexpr std::string_view ComponentName = "MyDateNum";
};

}  // namespace quillora
