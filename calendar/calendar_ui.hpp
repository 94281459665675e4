#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "daily/date_key.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class EveryDaySentenceCtrl;

// The month calendar: 42 cells in seven columns (Sunday first), 31 day buttons reused for
// every month, each gliding to the cell its day falls on (or out of the grid, for days the
// month does not have). Showing a month also selects a day: today in today's month, the 1st
// in a month between May 2018 and today's month.
class CalendarUI : public ComponentOf<CalendarUI> {
public:
    static constexpr std::string_view ComponentName = "CalendarUI";
    static constexpr std::size_t CellCount = 42;
    static constexpr std::size_t ButtonCount = 31;
    static constexpr float CellHeight = 70;
    static constexpr float HeadingHeight = 80;  // the weekday row, and a day button

    Element* CalendarDaysCountParent = nullptr;
    Element* CalendarDaysBtnParent = nullptr;
    std::array<Element*, CellCount> CalendarDaysCount{};
    std::array<Element*, ButtonCount> CalendarDaysBtn{};
    Element* CalendarDaysOut = nullptr;
    std::int32_t NowYear = 0;
    std::int32_t NowMonth = 0;
    std::int32_t NowDay = 0;
    Element* CalendarYearObj = nullptr;
    Element* CalendarMonthObj = nullptr;
    std::array<std::string, 12> CalendarMonthCht;
    DateTriple TodayDate{};
    EveryDaySentenceCtrl* SentenceMgn = nullptr;
    DateTriple StartDate{};
    float gridWidth = 0;
    Element* CalendarWeekHint = nullptr;

    void Start() override;
    void SetNowDay(DateTriple SendNowDay);
    void CalendarNextMonth();
    void CalendarLastMonth();
    void closeUI();
    std::int32_t CaculateWeekDay(std::int32_t y, std::int32_t m, std::int32_t d) const;
    void showNowCalendar();

    void Remap(const CloneMap& map) override;

private:
    // What the calendar does when it is made: the grid's cell sizes, its cells and buttons
    // collected, the buttons numbered. The calendar may be shown and drawn before its first
    // frame, so this runs on first use.
    void Create();
    void SetLabels();
    bool created_ = false;
    std::int32_t MonthFirstWeekDay = 0;
    DateTriple NowDate{};
    std::int32_t NowDateInt = 0;
};

// One day button: the day it stands for, the cell it glides to, the muted colour outside the
// selectable days and the mark on the selected day.
class MyDateBtn : public ComponentOf<MyDateBtn> {
public:
    static constexpr std::string_view ComponentName = "MyDateBtn";
    static constexpr std::int32_t FirstDay = 20180501;
    static constexpr Color OutColor{125, 112, 155, 255};
    static constexpr Color InColor{255, 255, 255, 255};

    std::int32_t TodayDateInt = 0;
    std::int32_t StartDateInt = 0;
    DateTriple MyDate{};
    std::int32_t MyDateInt = 0;
    Element* PositionObj = nullptr;
    Element* MyText = nullptr;
    Element* MySelect = nullptr;
    EveryDaySentenceCtrl* SentenceMgn = nullptr;

    void Start() override;
    void Update() override;
    void myAction();
    bool Selectable() const { return !(MyDateInt > TodayDateInt || MyDateInt < StartDateInt); }
    float MoveSpeed() const { return moveSpeed; }

    void Remap(const CloneMap& map) override;

private:
    std::int32_t lastMyDateInt = 0;
    float moveSpeed = 10;
};

}  // namespace quillora
