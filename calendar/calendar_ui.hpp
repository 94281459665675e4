#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "calendar/dates.hpp"
#include "platform/core/component.hpp"
#include "ui/style.hpp"

namespace quillora {

// The month calendar: 42 cells in seven columns (Sunday first), 31 day buttons reused for
// every month, each gliding to the cell its day falls on (or out of the grid, for days the
// month does not have). Showing a month also selects a day: today in today's month, the 1st
// in a month between May 2018 and today's month. The calendar knows nothing of what the days
// are for: each selection leaves through SentenceMgn, and whoever holds the selection tells
// the calendar which day carries the mark (ShowSelectedDay).
class CalendarUI : public ComponentOf<CalendarUI> {
public:
    static constexpr std::string_view ComponentName = "CalendarUI";
    static constexpr std::size_t CellCount = 42;
    static constexpr std::size_t ButtonCount = 31;
    static constexpr float CellHeight = 70;
    static constexpr float HeadingHeight = 80;  // the weekday row, and a day button

    Ref<Element> CalendarDaysCountParent{this, "CalendarDaysCountParent"};
    Ref<Element> CalendarDaysBtnParent{this, "CalendarDaysBtnParent"};
    // The 42 cells and the 31 buttons, collected from their parents in child order.
    RefList<Element> CalendarDaysCount{this, "CalendarDaysCount"};
    RefList<Element> CalendarDaysBtn{this, "CalendarDaysBtn"};
    Ref<Element> CalendarDaysOut{this, "CalendarDaysOut"};
    std::int32_t NowYear = 0;
    std::int32_t NowMonth = 0;
    std::int32_t NowDay = 0;
    Ref<Element> CalendarYearObj{this, "CalendarYearObj"};
    Ref<Element> CalendarMonthObj{this, "CalendarMonthObj"};
    std::array<std::string, 12> CalendarMonthCht;
    DateTriple TodayDate{};
    // Receives the selections: a day tapped, and the day selected by showing a month.
    Signal<DateTriple> SentenceMgn{this, "SentenceMgn", Wiring::Required};
    DateTriple StartDate{};
    float gridWidth = 0;
    Ref<Element> CalendarWeekHint{this, "CalendarWeekHint"};

    // The paging control toward later months: away on today's month, the last one paged to.
    OptionalRef<Element> CalendarNextMonthBtn{this, "CalendarNextMonthBtn"};

    void Start() override;
    // Opens on the month of `SendNowDay`, the day selected now: the day the calendar goes back
    // to when it is closed without a day chosen.
    void SetNowDay(DateTriple SendNowDay);
    // Later months than today's have no day to choose: paging stops at today's month.
    void CalendarNextMonth();
    void CalendarLastMonth();
    // Today's month, with today selected and kept.
    void ShowToday();
    // A day tapped in range: selected and kept.
    void ChooseDay(DateTriple day);
    // Hides the calendar; a selection made only by browsing months goes back to the kept day.
    void closeUI();
    std::int32_t CaculateWeekDay(std::int32_t y, std::int32_t m, std::int32_t d) const;
    void showNowCalendar();
    // The date key of the selected day, whose button carries the mark (0: none).
    void ShowSelectedDay(std::int32_t dateKey) { selectedDateInt = dateKey; }
    std::int32_t SelectedDay() const { return selectedDateInt; }

    // The days the learner practised, each with its best score: a dot under the day's number in
    // that score's colour. Whoever keeps the practice tells the calendar; it keeps no more.
    void SetPractisedDays(std::map<std::int32_t, float> bestByDay);
    std::optional<float> PractisedBest(std::int32_t dateKey) const;
    // Raised with each SetPractisedDays, so the day buttons look again.
    std::uint64_t PractisedVersion() const { return practisedVersion_; }
    // The learner's streak of consecutive practised days up to today: "連續 N 天" under the
    // month from two days on, nothing before.
    void SetStreak(int days);
    Ref<Element> CalendarStreakText{this, "CalendarStreakText"};  // a label

private:
    // What the calendar does when it is made: the grid's cell sizes, its cells and buttons
    // collected, the buttons numbered. The calendar may be shown and drawn before its first
    // frame, so this runs on first use.
    void Create();
    void SetLabels();
    void Select(DateTriple day);
    bool created_ = false;
    std::int32_t MonthFirstWeekDay = 0;
    DateTriple NowDate{};
    std::int32_t NowDateInt = 0;
    std::int32_t selectedDateInt = 0;
    // The day the learner chose (at opening, by a tap or by 今天), and the one selected last.
    std::int32_t keptKey_ = 0;
    DateTriple kept_{};
    std::int32_t lastSelectedKey_ = 0;
    std::map<std::int32_t, float> practised_;
    std::uint64_t practisedVersion_ = 0;
};

// One day button: the day it stands for, the cell it glides to, the muted colour outside the
// selectable days and the mark on the selected day.
class MyDateBtn : public ComponentOf<MyDateBtn> {
public:
    static constexpr std::string_view ComponentName = "MyDateBtn";
    static constexpr std::int32_t FirstDay = 20180501;
    static constexpr Color OutColor = style::CalendarDayOutOfRange;
    static constexpr Color InColor = style::White;

    std::int32_t TodayDateInt = 0;
    std::int32_t StartDateInt = 0;
    DateTriple MyDate{};
    std::int32_t MyDateInt = 0;
    OptionalRef<Element> PositionObj{this, "PositionObj"};
    OptionalRef<Element> MyText{this, "MyText"};
    OptionalRef<Element> MySelect{this, "MySelect"};
    // The dot of a practised day (the button's third child, when it has one).
    OptionalRef<Element> MyPractised{this, "MyPractised"};
    // Receives the day of a tap in range.
    Signal<DateTriple> SentenceMgn{this, "SentenceMgn", Wiring::Required};
    // The calendar whose selected day carries the mark.
    Ref<CalendarUI> Calendar{this, "Calendar"};

    void Start() override;
    void Update() override;
    void myAction();
    bool Selectable() const { return !(MyDateInt > TodayDateInt || MyDateInt < StartDateInt); }
    float MoveSpeed() const { return moveSpeed; }

private:
    void ShowPractised();
    std::int32_t lastMyDateInt = 0;
    std::int32_t practisedShownFor_ = -1;
    std::uint64_t practisedVersion_ = 0;
    float moveSpeed = 10;
};

}  // namespace quillora
