#include <gtest/gtest.h>

#include "tests/daily/daily_fixture.hpp"

namespace quillora {
namespace {

using testing::DailyScreen;

// The list inside the calendar, as the calendar button leaves it.
struct OpenCalendar {
    // Each test gets its own screen, so a list left half open cannot reach the next test.
    DailyScreen s;
    OpenCalendar() {
        s.OpenOn(2019, 3, 10);
        s.Tap("CallCanlendarBtn");
        s.Settle();
        s.Step();
    }
    Element& Panel() { return s.Find("SentenceListBG"); }
    Element& Button() { return s.Find("SentenceListCtrlbtn"); }
    void Run(int frames = 30) { s.Step(frames); }
};

TEST(SentenceList, TheRowsAreChildrenOneThreeFiveSevenAndNine) {
    OpenCalendar c;
    Element& list = c.s.Find("CanlendarList");
    ASSERT_EQ(c.s.List().ListTextObj.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(&c.s.List().ListTextObj[i], &list.Child(2 * i + 1).Child(0));
        EXPECT_EQ(c.s.List().ListTextObj[i].GetLabel()->text,
                  "Today sentence " + std::to_string(i + 1) + ".");
    }
}

TEST(SentenceList, OpensAndShutsToItsExactPlacesWithTheMasks) {
    OpenCalendar c;
    SpeakUIMask& masks = c.s.Masks();
    EXPECT_EQ(c.Panel().AnchoredPosition(), SentenceListRoot::ShutPos);
    EXPECT_EQ(c.Button().GetImage()->picture, "up");
    c.s.Tap(c.Button());
    // While it moves everything is covered; the picture changes only at the end.
    EXPECT_TRUE(masks.CalendarAniMask->Shown());
    EXPECT_FALSE(masks.CalendarMask->Shown());
    EXPECT_EQ(c.Button().GetImage()->picture, "up");
    // Thirty frames are enough for the whole move. By thirds alone about 0.003 of the 618.825
    // units would still be left, so the checks below expect the move to finish on the exact
    // values.
    c.Run();
    EXPECT_EQ(c.Panel().AnchoredPosition(), (Vec2{0, -221}));
    EXPECT_EQ(c.Panel().SizeDelta(), (Vec2{0, 1060}));
    EXPECT_EQ(c.Button().GetImage()->picture, "down");
    EXPECT_TRUE(masks.CalendarMask->Shown());
    EXPECT_FALSE(masks.CalendarAniMask->Shown());
    // The animation component exists only during a move; one that stayed would go on working on
    // the panel.
    EXPECT_EQ(c.Panel().GetComponent<SentenceListAni>(), nullptr);

    c.s.Tap(c.Button());
    // The calendar mask goes as soon as the list starts to shut.
    EXPECT_FALSE(masks.CalendarMask->Shown());
    EXPECT_TRUE(masks.CalendarAniMask->Shown());
    c.Run();
    EXPECT_EQ(c.Panel().AnchoredPosition(), (Vec2{0, -839.825f}));
    EXPECT_EQ(c.Panel().SizeDelta(), (Vec2{0, 440.35f}));
    EXPECT_EQ(c.Button().GetImage()->picture, "up");
    EXPECT_FALSE(masks.CalendarMask->Shown());
    EXPECT_FALSE(masks.CalendarAniMask->Shown());
}

TEST(SentenceList, AFrameOfATenthOfASecondReachesTheEndAtOnce) {
    OpenCalendar c;
    c.s.List().ListCtrl();
    // The share of the way covered is frame time times speed: 0.1 * 10 = 1, the whole distance, so
    // position, size and picture are final after one frame.
    c.s.Step(1, 0.1f);
    EXPECT_EQ(c.Panel().AnchoredPosition(), SentenceListRoot::OpenPos);
    EXPECT_EQ(c.Panel().SizeDelta(), SentenceListRoot::OpenSize);
    EXPECT_EQ(c.Button().GetImage()->picture, "down");
}

TEST(SentenceList, TheMotionSlowsTowardItsEnd) {
    OpenCalendar c;
    c.s.List().ListCtrl();
    std::vector<float> steps;
    // Read before the first frame, so that steps[0] measures from the shut place.
    float last = c.Panel().AnchoredPosition().y;
    for (int i = 0; i < 6; ++i) {
        c.s.Step();
        steps.push_back(c.Panel().AnchoredPosition().y - last);
        last = c.Panel().AnchoredPosition().y;
    }
    // A third of the remaining way each frame at 30 fps and speed 10.
    EXPECT_NEAR(steps[0], (-221 + 839.825f) / 3, 0.01);
    // Each step is two thirds of the one before: about 206.3, 137.5, 91.7. After six frames some
    // 54 units remain, so the jump onto the end place does not disturb the comparison.
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i], steps[i - 1]);
}

TEST(SentenceList, ATapMidwayReversesTheLastFinishedMove) {
    OpenCalendar c;
    c.s.List().ListCtrl();
    // Three frames leave 8/27 of the way, about 183 units, so the move is clearly unfinished.
    c.s.Step(3);
    // Still "up": the second tap starts the opening over, from the shut place.
    c.s.List().ListCtrl();
    // Had the second tap turned the list back, it would now rest at ShutPos.
    c.Run();
    EXPECT_EQ(c.Panel().AnchoredPosition(), SentenceListRoot::OpenPos);
    EXPECT_EQ(c.Button().GetImage()->picture, "down");
}

TEST(SentenceList, AnotherPictureOnTheButtonOnlyResetsThePosition) {
    OpenCalendar c;
    Element& list = c.s.Find("CanlendarList");
    list.SetAnchoredPosition({0, 120});
    // Neither "up" nor "down", so ListCtrl has no direction to move in and only scrolls the rows
    // back to the top.
    c.Button().GetImage()->picture = "menu";
    c.s.List().ListCtrl();
    c.Run(3);
    EXPECT_EQ(list.AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(c.Panel().GetComponent<SentenceListAni>(), nullptr);
    EXPECT_EQ(c.Panel().AnchoredPosition(), SentenceListRoot::ShutPos);
}

// Without a day (none could be had) the list lists nothing, back at its top.
TEST(SentenceList, WithoutADayItsRowsAreLeftOut) {
    DailyScreen s;
    s.SetToday(2019, 3, 10);
    s.http.ReplyError(s.DayUrl(2019, 3, 10), "offline");
    s.Open();
    s.Step();
    s.Settle();
    Element& list = s.Find("CanlendarList");
    list.SetAnchoredPosition({0, 50});
    s.List().SetShowText();
    EXPECT_EQ(list.AnchoredPosition(), (Vec2{0, 0}));
    for (std::size_t i = 0; i < SentenceListRoot::RowCount; ++i) {
        EXPECT_EQ(s.List().ListTextObj[i].GetLabel()->text, "");
        EXPECT_FALSE(s.List().ListTextObj[i].Parent()->Shown()) << "row " << i;
    }
}

TEST(SentenceList, TheCalendarButtonShowsTheCalendarOnTheSelectedDayWithTheList) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    // The first opening, on today's month as always in the app: the calendar's own start
    // comes after this first drawing, so it knows no today yet and selects nothing.
    s.http.ClearRequests();
    s.Tap("CallCanlendarBtn");
    EXPECT_EQ(s.Find("CalendarMonthObj").GetLabel()->text, "三月");
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
    EXPECT_TRUE(s.http.Requests().empty());
    EXPECT_EQ(s.Calendar().TodayDate, (DateTriple{2019, 3, 10}));
    s.Tap("closeUIBtn");
    EXPECT_FALSE(s.Shown("CalendarUI"));

    s.ServeDay(2018, 12, 24, DailyScreen::FiveSentences("Eve"));
    s.ServeDay(2018, 12, 1, DailyScreen::FiveSentences("First"), 3);
    s.Ctrl().changeSelectDate({2018, 12, 24});
    s.Settle();
    s.Find("CanlendarList").SetAnchoredPosition({0, 80});
    EXPECT_FALSE(s.Shown("CalendarUI"));
    s.Tap("CallCanlendarBtn");
    EXPECT_TRUE(s.Shown("CalendarUI"));
    EXPECT_EQ(s.Calendar().NowYear, 2018);
    EXPECT_EQ(s.Calendar().NowMonth, 12);
    EXPECT_EQ(s.Find("CalendarMonthObj").GetLabel()->text, "十二月");
    EXPECT_EQ(s.Find("CanlendarList").AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(s.List().ListTextObj[0].GetLabel()->text, "Eve sentence 1.");
    // December 2018 lies before today's month: showing it selects its first day, whose
    // sentences then fill the list.
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20181201);
    s.Settle();
    EXPECT_EQ(s.List().ListTextObj[0].GetLabel()->text, "First sentence 1.");
}

TEST(SpeakUIMask, TheButtonMasksAreSizedLikeTheirButtons) {
    DailyScreen s(std::nullopt, 600, 1280);
    s.OpenOn(2019, 3, 10);
    const Vec2 button{300, 112};
    EXPECT_EQ(s.Find("SoundbtnMask").Size(), button);
    EXPECT_EQ(s.Find("RecordbtnMask").Size(), button);
    EXPECT_EQ(s.Find("EveryDaySpeakSound").Size(), button);
    EXPECT_EQ(s.Find("EveryDaySpeakRecord").Size(), button);
    EXPECT_EQ(s.Find("EveryDaySpeakRecordClose").Size(), button);
    // Each cover lies over its button and takes its taps.
    s.Masks().SoundbtnMaskOn();
    // Dropping the requests made while opening leaves only those caused by the taps below.
    s.http.ClearRequests();
    s.Tap("EveryDaySpeakSound");
    s.Step(2);
    EXPECT_TRUE(s.http.Requests().empty());
    s.Masks().SoundbtnMaskOff();
    s.Tap("EveryDaySpeakSound");
    s.Step(2);
    // The same tap now sends one request, which shows that it was the mask that stopped the first
    // one.
    EXPECT_EQ(s.http.Requests().size(), 1u);
}

}  // namespace
}  // namespace quillora
