/*
 * Checks the month calendar in two layers: the plain date functions on their own, and the calendar
 * inside the whole daily screen. The screen tests use a fixture that fixes today, opens the
 * calendar by a tap and lets it settle; they then read which cells the day buttons were given,
 * which day is selected and what was requested or logged. The selected day is the static
 * EveryDaySentenceCtrl::SelectDateInt, a number such as 20190310. Showing a month can itself
 * select a day and start a download, so requests and log lines are cleared just before the action
 * being judged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calendar/dates.hpp"
#include "calendar/gen_calendar.hpp"
#include "tests/daily/daily_fixture.hpp"

namespace quillora {
namespace {

using testing::DailyScreen;

// Columns run from 0 for Sunday to 6 for Saturday, so the column of the 1st is also the index of
// its cell in the grid.
TEST(MonthDays, WeekDaysAndLeapYears) {
    EXPECT_EQ(WeekDayColumn(2018, 5, 1), 2);   // a Tuesday
    EXPECT_EQ(WeekDayColumn(2019, 2, 1), 5);   // a Friday
    EXPECT_EQ(WeekDayColumn(2019, 3, 10), 0);  // a Sunday
    EXPECT_EQ(WeekDayColumn(2026, 12, 24), 4);
    EXPECT_EQ(WeekDayColumn(2000, 1, 1), 6);  // January counts as month 13 of the year before
    EXPECT_EQ(MonthLength(2019, 2), 28);
    EXPECT_EQ(MonthLength(2020, 2), 29);
    // The century rule: 2000 divides by 400 and is a leap year, while 2100 divides by 100 but not
    // by 400 and is none.
    EXPECT_EQ(MonthLength(2000, 2), 29);
    EXPECT_EQ(MonthLength(2100, 2), 28);
    EXPECT_EQ(MonthLength(2019, 4), 30);
    // A month that does not exist has length 0, so no day of it can be valid.
    EXPECT_EQ(MonthLength(2019, 13), 0);
    GenCalendar gen;
    EXPECT_EQ(gen.CaculateWeekDay(2018, 5, 1), 2);
    gen.GenMonthPage(2020, 2);
    EXPECT_EQ(gen.nowYear, 0);  // nothing it builds is kept
}

// The two expectations are separate because a text can be well formed and still name no day:
// 20190300 has eight digits, but its day is zero.
struct DigitsCase {
    const char* name;
    const char* text;
    bool eightDigits;
    std::optional<CalendarDay> day;
};

class StoreDigits : public ::testing::TestWithParam<DigitsCase> {};

// The store writes a day as yyyymmdd: eight digits, which name a day only when its month has it.
TEST_P(StoreDigits, NameADayOnlyWhenItsMonthHasIt) {
    EXPECT_EQ(IsEightDigits(GetParam().text), GetParam().eightDigits);
    EXPECT_EQ(DayOfDigits(GetParam().text), GetParam().day);
}

// "2019-3-1" and "+2019031" are both eight characters long, so a check of the length alone would
// let them through; each character has to be a digit.
INSTANTIATE_TEST_SUITE_P(Texts, StoreDigits,
                         ::testing::Values(DigitsCase{"ADay", "20261224", true, CalendarDay{2026, 12, 24}},
                                           DigitsCase{"LeapDay", "20200229", true, CalendarDay{2020, 2, 29}},
                                           DigitsCase{"NoLeapDay", "21000229", true, std::nullopt},
                                           DigitsCase{"DayZero", "20190300", true, std::nullopt},
                                           DigitsCase{"MonthThirteen", "20191301", true, std::nullopt},
                                           DigitsCase{"Short", "2019031", false, std::nullopt},
                                           DigitsCase{"Long", "201903011", false, std::nullopt},
                                           DigitsCase{"Separated", "2019-3-1", false, std::nullopt},
                                           DigitsCase{"Signed", "+2019031", false, std::nullopt},
                                           DigitsCase{"Empty", "", false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The daily screen with its calendar open once (so the calendar has started).
struct Calendar {
    DailyScreen s;
    // Opening shows today's month, which selects today. A test that needs another selection must
    // therefore make it after this constructor, or close the calendar, select and open it again.
    explicit Calendar(int width = 720, int height = 1280, int y = 2019, int m = 3, int d = 10)
        : s(std::nullopt, width, height) {
        s.OpenOn(y, m, d);
        s.Tap("CallCanlendarBtn");
        s.Settle();
        s.Step();
    }
    CalendarUI& ui() { return s.Calendar(); }
    // The cell a button has been given, not where it is on the screen: the button may still be
    // gliding there.
    Element* CellOf(int day) { return s.DayButton(day).PositionObj; }
    // Compares addresses, not positions. The result is the grid index, -1 for a button sent out of
    // the grid, and -2 for anything else, a null cell included, so that a button never placed does
    // not pass for one sent out.
    int CellIndex(int day) {
        Element* cell = CellOf(day);
        for (std::size_t i = 0; i < CalendarUI::CellCount; ++i) {
            if (&ui().CalendarDaysCount[i] == cell) return static_cast<int>(i);
        }
        return cell == &*ui().CalendarDaysOut ? -1 : -2;
    }
    // The 15th is only a filler: the selection that follows from showing a month is today, its
    // first day or nothing new. Settling lets a download started by that selection end before the
    // test goes on.
    void Show(int year, int month) {
        ui().SetNowDay(TripleOf(year, month, 15));
        s.Settle();
    }
};

TEST(MonthCalendar, MayTwentyEighteenStartsOnTuesday) {
    Calendar c;
    c.Show(2018, 5);
    EXPECT_EQ(c.CellIndex(1), 2);
    EXPECT_EQ(c.CellIndex(31), 32);
    // Day d lies in the cell of the 1st plus d - 1. May 1st is in column 2, so day 1 has cell 2
    // and day 31 has cell 2 + 30 = 32.
    for (int day = 1; day <= 31; ++day) {
        EXPECT_EQ(c.CellIndex(day), day + 1) << "day " << day;
        EXPECT_EQ(c.s.DayButton(day).MyDateInt, DateKey(2018, 5, day));
    }
}

TEST(MonthCalendar, FebruaryTwentyNineteenSendsThreeButtonsOut) {
    Calendar c;
    // January comes first so that buttons 29 to 31 carry January keys before February leaves them
    // without a cell. February 1st is a Friday, column 5, which puts day 28 in cell 32.
    c.Show(2019, 1);
    c.Show(2019, 2);
    for (int day = 1; day <= 28; ++day) EXPECT_EQ(c.CellIndex(day), day + 4) << "day " << day;
    for (int day : {29, 30, 31}) {
        EXPECT_EQ(c.CellIndex(day), -1) << "day " << day;
        // A button sent out keeps its former day.
        EXPECT_EQ(c.s.DayButton(day).MyDateInt, DateKey(2019, 1, day));
    }
    // The buttons glide: partway after a frame, on their cells after a while.
    MyDateBtn& first = c.s.DayButton(1);
    const Vec2 target = c.CellOf(1)->AnchoredPosition();
    c.s.Step(90);
    EXPECT_NEAR(first.Owner().AnchoredPosition().x, target.x, 0.01);
    EXPECT_NEAR(first.Owner().AnchoredPosition().y, target.y, 0.01);
    // Any speed from 10 up to, but not including, 30 is accepted, so the 90 frames above have to
    // be enough for the slowest.
    EXPECT_GE(first.MoveSpeed(), 10);
    EXPECT_LT(first.MoveSpeed(), 30);
}

TEST(MonthCalendar, LeapFebruariesKeepTheTwentyNinth) {
    Calendar c;
    for (int year : {2000, 2020}) {
        c.Show(year, 2);
        // Only a place in the grid is asked for, as the index differs: February 2000 starts on a
        // Tuesday and puts the 29th in cell 2 + 28 = 30, February 2020 on a Saturday and puts it
        // in cell 34.
        EXPECT_GE(c.CellIndex(29), 0) << year;
        EXPECT_EQ(c.CellIndex(30), -1) << year;
    }
    c.Show(2100, 2);
    EXPECT_EQ(c.CellIndex(29), -1);
}

TEST(MonthCalendar, PagingCrossesTheYear) {
    Calendar c;
    c.Show(2018, 12);
    // Paging forward is possible here because today's month, March 2019, still lies ahead. Past
    // December the month returns to 1 and the year must rise with it.
    c.ui().CalendarNextMonth();
    EXPECT_EQ(c.ui().NowYear, 2019);
    EXPECT_EQ(c.ui().NowMonth, 1);
    EXPECT_EQ(c.s.Find("CalendarMonthObj").GetLabel()->text, "一月");
    EXPECT_EQ(c.s.Find("CalendarYearObj").GetLabel()->text, "2019");
    c.s.Tap("CalendarLastMonthBtn");
    EXPECT_EQ(c.ui().NowYear, 2018);
    EXPECT_EQ(c.ui().NowMonth, 12);
    EXPECT_EQ(c.s.Find("CalendarMonthObj").GetLabel()->text, "十二月");
    EXPECT_EQ(c.s.Find("CalendarYearObj").GetLabel()->text, "2018");
    c.s.Tap("CalendarNextMonthBtn");
    EXPECT_EQ(c.ui().NowMonth, 1);
    // Paging back has no limit: April 2018 still draws.
    for (int i = 0; i < 9; ++i) c.ui().CalendarLastMonth();
    // Nine months back from January 2019. This is one month before the first day on offer,
    // 2018-05-01.
    EXPECT_EQ(c.ui().NowYear, 2018);
    EXPECT_EQ(c.ui().NowMonth, 4);
    EXPECT_EQ(c.s.Find("CalendarMonthObj").GetLabel()->text, "四月");
}

struct SelectionCase {
    const char* name;
    int year;
    int month;
    std::int32_t selected;  // the key afterwards
};

class SelectionOnDisplay : public ::testing::TestWithParam<SelectionCase> {};

// With today 2019-03-10 and 2019-03-05 selected, showing a month selects as follows.
TEST_P(SelectionOnDisplay, FollowsTheShownMonth) {
    Calendar c;
    // Selected after the calendar was opened, since opening it would put today in place of the
    // 5th.
    c.s.Ctrl().changeSelectDate({2019, 3, 5});
    c.s.Settle();
    c.s.http.ClearRequests();
    c.ui().SetNowDay(TripleOf(GetParam().year, GetParam().month, 20));
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, GetParam().selected);
    // Each selection downloads its day; an unchanged one downloads nothing.
    EXPECT_EQ(c.s.http.Requests().size(), GetParam().selected == 20190305 ? 0u : 1u);
}

// Today's month gives today, an earlier month from May 2018 on gives its first day, and a month
// outside that span changes nothing. April 2018 would give 20180401, which is below 20180501.
// January 2020 has a smaller month number than March, so the year has to count in the comparison
// too.
INSTANTIATE_TEST_SUITE_P(TodayMarchTenth, SelectionOnDisplay,
                         ::testing::Values(SelectionCase{"TodaysMonth", 2019, 3, 20190310},
                                           SelectionCase{"AnEarlierMonth", 2018, 12, 20181201},
                                           SelectionCase{"TheFirstMonth", 2018, 5, 20180501},
                                           SelectionCase{"BeforeTheFirstMonth", 2018, 4, 20190305},
                                           SelectionCase{"ALaterMonth", 2019, 4, 20190305},
                                           SelectionCase{"ALaterYear", 2020, 1, 20190305}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MonthCalendar, OpeningOnAnotherDayOfThisMonthSelectsTodayAgain) {
    Calendar c;
    c.s.Tap("closeUIBtn");
    // Selected while the calendar is closed, so that opening it meets a selection that lies in the
    // shown month but is not today.
    c.s.Ctrl().changeSelectDate({2019, 3, 3});
    c.s.Settle();
    c.s.http.ClearRequests();
    c.s.Tap("CallCanlendarBtn");
    // No settling is needed before these checks: the tap moves the key and sends the request at
    // once.
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
    EXPECT_EQ(c.s.http.RequestsTo(c.s.DayUrl(2019, 3, 10)).size(), 1u);
}

TEST(MonthCalendar, DaysOutOfRangeAreMutedAndIgnoreTaps) {
    Calendar c;
    c.s.Step(2);
    EXPECT_EQ(c.s.DayButton(10).MyText->GetLabel()->color, MyDateBtn::InColor);
    EXPECT_EQ(c.s.DayButton(11).MyText->GetLabel()->color, MyDateBtn::OutColor);
    EXPECT_EQ(MyDateBtn::OutColor, (Color{125, 112, 155, 255}));
    // Each button holds both ends of the range as keys. Button 11 stands for 20190311, which is
    // greater than 20190310, and so is out of reach.
    EXPECT_EQ(c.s.DayButton(11).TodayDateInt, 20190310);
    EXPECT_EQ(c.s.DayButton(11).StartDateInt, 20180501);
    c.s.Step(90);  // on their cells
    c.s.http.ClearRequests();
    c.s.t->Log().TakeLines();
    c.s.Tap(c.s.DayButton(11).Owner());
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
    EXPECT_TRUE(c.s.http.Requests().empty());
    auto lines = c.s.t->Log().TakeLines();
    // The date is logged before the range is checked, so a refused tap leaves two lines; the tap
    // on the 4th further down leaves only the date.
    EXPECT_EQ(lines, (std::vector<std::string>{"(2019, 3, 11)", "outDate"}));

    // April 2018 lies before the first day: every day muted.
    c.Show(2018, 4);
    c.s.Step(2);
    EXPECT_EQ(c.s.DayButton(30).MyText->GetLabel()->color, MyDateBtn::OutColor);
    // May 1st has the key 20180501, equal to the start of the range: the first day itself is in
    // reach.
    c.Show(2018, 5);
    c.s.Step(2);
    EXPECT_EQ(c.s.DayButton(1).MyText->GetLabel()->color, MyDateBtn::InColor);

    // A day in range is selected by a tap and its sentences are downloaded.
    c.Show(2019, 3);
    c.s.Step(90);
    // The reply has to be in place before the tap, which sends the request straight away.
    c.s.ServeDay(2019, 3, 4, DailyScreen::FiveSentences("Fourth"));
    c.s.t->Log().TakeLines();
    c.s.Tap(c.s.DayButton(4).Owner());
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190304);
    EXPECT_EQ(c.s.t->Log().TakeLines(), (std::vector<std::string>{"(2019, 3, 4)"}));
    c.s.Settle();
    EXPECT_EQ(c.s.PageText(0), "Fourth sentence 1.");
}

TEST(MonthCalendar, TheSelectionMarkFollowsTheKey) {
    Calendar c;
    c.s.Step();
    EXPECT_TRUE(c.s.DayButton(10).MySelect->Shown());
    EXPECT_FALSE(c.s.DayButton(4).MySelect->Shown());
    c.s.Ctrl().changeSelectDate({2019, 3, 4});
    c.s.Step();
    EXPECT_FALSE(c.s.DayButton(10).MySelect->Shown());
    EXPECT_TRUE(c.s.DayButton(4).MySelect->Shown());
    // Another month: no button carries the key of 2019-03-04 any more, except one sent out
    // keeping its old day (February has no 29th to 31st; no mark is on them here).
    c.ui().CalendarLastMonth();  // February 2019: selects 2019-02-01
    c.s.Step();
    // Button 1 now carries 20190201, the same as the key, and gets the mark. Button 4 carries
    // 20190204 and gets none, although it was marked a month ago.
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190201);
    EXPECT_TRUE(c.s.DayButton(1).MySelect->Shown());
    EXPECT_FALSE(c.s.DayButton(4).MySelect->Shown());
}

TEST(MonthCalendar, GridWidthIsASeventhOfTheLayoutWidth) {
    Calendar c(1080, 1920);
    // A screen 1920 pixels high is laid out 1280 units high, so its 1080 pixels of width become
    // 720 units, and 720 / 7 = 102.857.
    EXPECT_NEAR(c.ui().gridWidth, 1280.0f / 1920.0f * 1080.0f / 7.0f, 1e-4);
    EXPECT_NEAR(c.ui().gridWidth, 102.857f, 0.001);
    EXPECT_EQ(c.s.Find("CalendarDaysCountParent").GetGridLayout()->cellSize, (Vec2{c.ui().gridWidth, 70}));
    EXPECT_EQ(c.s.Find("CalendarWeekHint").GetGridLayout()->cellSize, (Vec2{c.ui().gridWidth, 80}));
    EXPECT_EQ(c.s.DayButton(7).Owner().SizeDelta(), (Vec2{c.ui().gridWidth, 80}));
    EXPECT_EQ(c.s.DayButton(7).MyText->GetLabel()->text, "07");
    EXPECT_EQ(c.s.DayButton(31).MyText->GetLabel()->text, "31");
    // The scene's month names, weekday headings and 42 cells.
    EXPECT_EQ(c.ui().CalendarMonthCht[0], "一月");
    EXPECT_EQ(c.ui().CalendarMonthCht[11], "十二月");
    EXPECT_EQ(c.s.Find("CalendarWeekHint").ChildCount(), 7u);
    EXPECT_EQ(c.s.Find("CalendarWeekHint").Child(0).GetLabel()->text, "日");
    // Six rows of seven. A month of 31 days that starts on a Saturday reaches cell 6 + 30 = 36,
    // which five rows of 35 cells would not hold.
    EXPECT_EQ(c.s.Find("CalendarDaysCountParent").ChildCount(), 42u);
    EXPECT_EQ(c.ui().CalendarDaysCount.size(), CalendarUI::CellCount);
    // Ends the test on a wrong count, because the loop below indexes the list. Element k must be
    // the button of day k + 1.
    ASSERT_EQ(c.ui().CalendarDaysBtn.size(), CalendarUI::ButtonCount);
    for (std::size_t k = 0; k < CalendarUI::ButtonCount; ++k)
        EXPECT_EQ(&c.ui().CalendarDaysBtn[k], &c.s.DayButton(static_cast<int>(k) + 1).Owner());
}

// With today 2019-03-10 and 2019-03-05 selected, the calendar opened: what ✕ leaves selected
// after what the learner did. Browsing months selects their first days on the way, but only a
// day tapped (or 今天) is kept when the calendar closes.
struct CloseCase {
    const char* name;
    std::vector<std::string> steps;  // "back", "next", "today" or a day of the shown month to tap
    std::int32_t selected;
};

class ClosingTheCalendar : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTheCalendar, KeepsTheDayChosenNotTheMonthsBrowsed) {
    Calendar c;
    c.s.Tap("closeUIBtn");
    c.s.Ctrl().changeSelectDate({2019, 3, 5});
    c.s.Settle();
    // Opening selects today, 20190310, so even a case without steps shows that closing brings
    // 20190305 back.
    c.s.Tap("CallCanlendarBtn");
    c.s.Settle();
    for (const std::string& step : GetParam().steps) {
        if (step == "back") {
            c.s.Tap("CalendarLastMonthBtn");
        } else if (step == "next") {
            c.s.Tap("CalendarNextMonthBtn");
        } else if (step == "today") {
            c.s.Tap("CalendarTodayBtn");
        } else {
            // Calls the button's action directly, so the day can be chosen without waiting for the
            // button to reach its cell.
            c.s.DayButton(std::stoi(step)).myAction();
        }
        c.s.Settle();
    }
    c.s.Tap("closeUIBtn");
    c.s.Settle();
    EXPECT_FALSE(c.s.Shown("CalendarUI"));
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, GetParam().selected);
}

// Two months back from March is January, so tapping 12 there gives 20190112. With "back", "12",
// "back" the tap gives 20190212; browsing on to January then selects that month's first day, and
// closing returns to the tapped one.
INSTANTIATE_TEST_SUITE_P(
    TodayMarchTenth, ClosingTheCalendar,
    ::testing::Values(CloseCase{"AtOnce", {}, 20190305},
                      CloseCase{"AfterBrowsing", {"back", "back"}, 20190305},
                      CloseCase{"AfterBrowsingBackAndForth", {"back", "next"}, 20190305},
                      CloseCase{"ADayTapped", {"back", "back", "12"}, 20190112},
                      CloseCase{"ADayTappedThenBrowsing", {"back", "12", "back"}, 20190212},
                      CloseCase{"TodayAfterBrowsing", {"back", "back", "today"}, 20190310}),
    [](const auto& info) { return std::string(info.param.name); });

// 今天 brings today's month back from any month with today selected; paging forward stops at
// today's month, whose next control goes away.
TEST(MonthCalendar, TodayComesBackAndPagingStopsAtTodaysMonth) {
    Calendar c;
    EXPECT_FALSE(c.s.Shown("CalendarNextMonthBtn"));
    // Called directly because the control is hidden: the method has to refuse by itself as well.
    c.ui().CalendarNextMonth();
    EXPECT_EQ(c.ui().NowYear, 2019);
    EXPECT_EQ(c.ui().NowMonth, 3);
    // Fourteen months back from March 2019 is January 2018, earlier than the first day on offer,
    // and today must be reached from there too.
    for (int i = 0; i < 14; ++i) c.s.Tap("CalendarLastMonthBtn");
    EXPECT_EQ(c.ui().NowYear, 2018);
    EXPECT_EQ(c.ui().NowMonth, 1);
    EXPECT_TRUE(c.s.Shown("CalendarNextMonthBtn"));
    c.s.Tap("CalendarTodayBtn");
    EXPECT_EQ(c.ui().NowYear, 2019);
    EXPECT_EQ(c.ui().NowMonth, 3);
    EXPECT_EQ(c.s.Find("CalendarMonthObj").GetLabel()->text, "三月");
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
    EXPECT_FALSE(c.s.Shown("CalendarNextMonthBtn"));
}

TEST(MonthCalendar, TheCloseControlHidesItAndKeepsItsState) {
    Calendar c;
    // February, so that a return to today's month on closing would show as 3.
    c.ui().CalendarLastMonth();
    c.s.Tap("closeUIBtn");
    EXPECT_FALSE(c.s.Shown("CalendarUI"));
    EXPECT_EQ(c.ui().NowMonth, 2);
}

}  // namespace
}  // namespace quillora
