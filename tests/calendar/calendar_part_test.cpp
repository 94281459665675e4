#include "calendar/calendar_part.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "calendar/calendar_ui.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// The calendar on an engine of its own, with nothing of the daily screen: what it chooses is
// only heard through its signal.
struct LoneCalendar {
    TestEngine t;
    CalendarPart part;
    std::vector<DateTriple> chosen;

    LoneCalendar() : part(BuildCalendar(t->Root())) {
        std::tm local{};
        local.tm_year = 2019 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 10;
        local.tm_hour = 12;
        local.tm_isdst = -1;
        t->SetFixedLocalTime(std::mktime(&local));
        part.calendar.SentenceMgn.Connect(t->Root(),
                                          [this](Element&, DateTriple day) { chosen.push_back(day); });
    }
    MyDateBtn& Day(int day) {
        return *t->Root().Find("CalendarDaysBtn" + std::to_string(day))->GetComponent<MyDateBtn>();
    }
    void Tap(Element& e) {
        const Rect r = e.ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step();
    }
};

TEST(CalendarPart, ChoosesDaysThroughItsSignalAndMarksTheDayItIsTold) {
    LoneCalendar c;
    EXPECT_FALSE(c.part.sheet.Shown());
    c.part.sheet.Show();
    c.t.Step();  // the calendar starts: it knows today now
    // Opened on the selected day, today: showing today's month chooses today.
    c.part.calendar.SetNowDay(TripleOf(2019, 3, 10));
    ASSERT_EQ(c.chosen, (std::vector<DateTriple>{TripleOf(2019, 3, 10)}));
    c.t.Step(90);  // the buttons on their cells

    c.Tap(c.Day(4).Owner());
    EXPECT_EQ(c.chosen.back(), TripleOf(2019, 3, 4));
    // Choosing moves no mark: the day selected is what the calendar is told.
    c.t.Step();
    EXPECT_FALSE(c.Day(4).MySelect->Shown());
    c.part.calendar.ShowSelectedDay(DateKey(2019, 3, 4));
    c.t.Step();
    EXPECT_TRUE(c.Day(4).MySelect->Shown());
    EXPECT_FALSE(c.Day(10).MySelect->Shown());

    // A day after today is out of reach: nothing is chosen.
    const std::size_t before = c.chosen.size();
    c.Tap(c.Day(11).Owner());
    EXPECT_EQ(c.chosen.size(), before);
}

TEST(CalendarPart, ACalendarWhoseChoicesGoNowhereIsAWiringFault) {
    TestEngine t;
    std::vector<std::string> faults;
    t->SetWiringFault([&faults](const std::string& what) { faults.push_back(what); });
    CalendarPart part = BuildCalendar(t->Root());
    part.sheet.Show();
    t.Step();
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].find("CalendarUI on"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("SentenceMgn"), std::string::npos) << faults[0];
}

}  // namespace
}  // namespace quillora
