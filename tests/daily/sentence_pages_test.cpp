#include <gtest/gtest.h>

#include <vector>

#include "daily/day_indicators.hpp"
#include "tests/daily/daily_fixture.hpp"

namespace quillora {
namespace {

using testing::DailyScreen;

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct CutCase {
    const char* name;
    std::string text;
    std::string shown;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class ChineseCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ChineseCut, RunsOfFifteenUnitsEachFollowedByABlankButTheLast) {
    EXPECT_EQ(EveryDaySentencesPage::ChineseRuns(GetParam().text), GetParam().shown);
}

// 字 is one UTF-16 unit; 𠀋 (U+2000B) is two, a surrogate pair that must stay whole.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ChineseCut,
    ::testing::Values(CutCase{"Empty", "", ""}, CutCase{"Seven", Repeat("字", 7), Repeat("字", 7)},
                      CutCase{"Fifteen", Repeat("字", 15), Repeat("字", 15) + " "},
                      CutCase{"Twenty", Repeat("字", 20), Repeat("字", 15) + " " + Repeat("字", 5)},
                      CutCase{"Thirty", Repeat("字", 30), Repeat("字", 15) + " " + Repeat("字", 15) + " "},
                      CutCase{"Punctuation", "你好，今天天氣很好，我們去公園散步吧！",
                              "你好，今天天氣很好，我們去公園 散步吧！"},
                      CutCase{"PairAtTheEdge", Repeat("字", 14) + "𠀋" + "字", Repeat("字", 14) + " 𠀋字"},
                      CutCase{"PairFillsTheRun", Repeat("字", 13) + "𠀋" + "字", Repeat("字", 13) + "𠀋 字"},
                      CutCase{"OnlyPairs", Repeat("𠀋", 8), Repeat("𠀋", 7) + " 𠀋"},
                      CutCase{"BrokenBytes", std::string("\xE5\xAD") + Repeat("字", 14),
                              std::string("\xE5\xAD") + Repeat("字", 13) + " 字"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SentencePage, TheLanguageButtonTogglesBetweenEnglishAndChinese) {
    DailyScreen s;
    s.SetToday(2019, 3, 10);
    s.ServeDay(2019, 3, 10,
               {{"It's never too late to learn something new.",
                 "學習新事物永遠不嫌晚，今天就開始學習一項新技能吧。", 1},
                {"b", "乙", 2},
                {"c", "丙", 3},
                {"d", "丁", 4},
                {"e", "戊", 5}});
    s.Open();
    // Before a day is loaded the button does nothing.
    s.Page(0).EntoCht();
    EXPECT_EQ(s.PageText(0), "");
    s.Step();
    s.Settle();
    s.Step();
    EveryDaySentencesPage& page = s.Page(0);
    EXPECT_TRUE(page.Mybtn->Shown());
    EXPECT_EQ(page.Mybtn->GetImage()->picture, page.ChtBtn);
    s.Tap(*page.Mybtn);
    EXPECT_EQ(s.PageText(0), "學習新事物永遠不嫌晚，今天就開 始學習一項新技能吧。");
    EXPECT_FALSE(page.ShowsEnglish());
    EXPECT_EQ(page.Mybtn->GetImage()->picture, page.EnBtn);
    s.Tap(*page.Mybtn);
    EXPECT_EQ(s.PageText(0), "It's never too late to learn something new.");
    EXPECT_EQ(page.Mybtn->GetImage()->picture, page.ChtBtn);
}

TEST(SentencePage, OpeningTheRecordPanelTurnsEveryPageBackToEnglish) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    s.Slider().NowPage = 2;
    s.Core().SetPivot({0.5f, 0.5f});
    s.Page(2).EntoCht();
    ASSERT_EQ(s.PageText(2), "第3句中文");
    s.Tap("EveryDaySpeakRecord");
    EXPECT_EQ(s.PageText(2), "Today sentence 3.");
    EXPECT_FALSE(s.Page(2).Mybtn->Shown());
    // The button stays hidden while the pages are away from rest, open or moving.
    s.Step(40);
    EXPECT_EQ(s.Find("EveryDaySentencesRoot").AnchoredPosition(), (Vec2{0, -228}));
    EXPECT_FALSE(s.Page(2).Mybtn->Shown());
    s.Page(2).EntoCht();  // a call while open: the next frame puts English back
    s.Step();
    EXPECT_EQ(s.PageText(2), "第3句中文");
    s.Tap("EveryDaySpeakRecordClose");
    s.Step(5);
    EXPECT_FALSE(s.Page(2).Mybtn->Shown());
    s.Step(20);
    EXPECT_EQ(s.Find("EveryDaySentencesRoot").AnchoredPosition(), (Vec2{0, -530}));
    EXPECT_TRUE(s.Page(2).Mybtn->Shown());
}

TEST(SentencePage, ANewDayShowsEnglishAndOffersChineseAgain) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    s.Page(1).EntoCht();
    ASSERT_FALSE(s.Page(1).ShowsEnglish());
    s.ServeDay(2019, 3, 9, DailyScreen::FiveSentences("Ninth"));
    s.Ctrl().changeSelectDate({2019, 3, 9});
    s.Settle();
    EXPECT_EQ(s.PageText(1), "Ninth sentence 2.");
    EXPECT_TRUE(s.Page(1).ShowsEnglish());
    EXPECT_EQ(s.Page(1).Mybtn->GetImage()->picture, s.Page(1).ChtBtn);
}

TEST(DayCaption, NamesTheDayOfTheSentencesOnScreenWithItsWeekday) {
    EXPECT_EQ(DayCaption::CaptionFor("20261224"), "2026年12月24日 星期四");
    EXPECT_EQ(DayCaption::CaptionFor("20190310"), "2019年3月10日 星期日");
    for (const char* notADay : {"20190229", "2019031", "2019-3-1", ""})
        EXPECT_EQ(DayCaption::CaptionFor(notADay), "") << notADay;

    DailyScreen s;
    s.SetToday(2019, 3, 10);
    auto sentences = DailyScreen::FiveSentences("Other");
    sentences[0].date = "20181224";
    s.ServeDay(2019, 3, 10, sentences, 3);
    s.Open();
    // Before the day's sentences have arrived the caption names no day.
    s.Step();
    EXPECT_EQ(s.Find("DayCaption").GetLabel()->text, "");
    s.Settle();
    s.Step();
    // It follows the sentences, not the selection.
    EXPECT_EQ(s.Find("DayCaption").GetLabel()->text, "2018年12月24日 星期一");
}

// ---- the slider, driven as its rule reads: the core's position and the number of fingers

struct Swipe {
    DailyScreen s;
    Swipe() { s.OpenOn(2019, 3, 10); }
    void MoveCore(float x) {
        Vec2 p = s.Core().AnchoredPosition();
        p.x = x;
        s.Core().SetAnchoredPosition(p);
        s.Step();
    }
    void Lift() {
        s.t->Input().SetRestingFingers(0);
        s.Step(30);  // the glide back to rest
    }
    // One touch that drags the core `dx` units (negative: to the left) in a few steps.
    void Drag(float dx) {
        s.t->Input().SetRestingFingers(1);
        s.Step();
        const float start = s.Core().AnchoredPosition().x;
        for (int i = 1; i <= 4; ++i) MoveCore(start + dx * static_cast<float>(i) / 4);
    }
    int Page() { return s.Slider().NowPage; }
};

TEST(SentenceSlider, SeventyFiveUnitsNeverTurnSeventySixTurnOncePerTouch) {
    Swipe w;
    w.Drag(-75);
    EXPECT_EQ(w.Page(), 0);
    w.Lift();
    w.Drag(75);
    EXPECT_EQ(w.Page(), 0);
    w.Lift();
    w.Drag(-76);
    EXPECT_EQ(w.Page(), 1);
    EXPECT_EQ(w.s.Core().Pivot().x, 1.5f);
    EXPECT_TRUE(w.s.Shown("SentenceSliderShell"));
    // Dragging further within the same touch turns nothing more.
    w.MoveCore(w.s.Core().AnchoredPosition().x - 400);
    w.MoveCore(w.s.Core().AnchoredPosition().x - 400);
    EXPECT_EQ(w.Page(), 1);
    w.Lift();
    EXPECT_FALSE(w.s.Shown("SentenceSliderShell"));
    EXPECT_EQ(w.s.Core().AnchoredPosition().x, 0);
    w.Drag(80);
    EXPECT_EQ(w.Page(), 0);
    EXPECT_EQ(w.s.Core().Pivot().x, 2.5f);
}

TEST(SentenceSlider, StaysWithinTheFirstAndTheLastPage) {
    Swipe w;
    w.Drag(100);
    EXPECT_EQ(w.Page(), 0);
    w.Lift();
    for (int page = 1; page <= 4; ++page) {
        w.Drag(-100);
        EXPECT_EQ(w.Page(), page);
        w.Lift();
    }
    EXPECT_EQ(w.s.Core().Pivot().x, -1.5f);
    w.Drag(-100);
    EXPECT_EQ(w.Page(), 4);
    w.Lift();
    w.Drag(100);
    EXPECT_EQ(w.Page(), 3);
}

TEST(SentenceSlider, ANewDayReturnsToPageZeroAndAFingerStillDownTurnsNothing) {
    Swipe w;
    for (int i = 0; i < 3; ++i) {
        w.Drag(-100);
        w.Lift();
    }
    ASSERT_EQ(w.Page(), 3);
    w.s.ServeDay(2019, 3, 8, DailyScreen::FiveSentences("Eighth"));
    w.s.t->Input().SetRestingFingers(1);
    w.s.Ctrl().changeSelectDate({2019, 3, 8});
    w.s.Settle();
    EXPECT_EQ(w.Page(), 0);
    EXPECT_EQ(w.s.Core().Pivot().x, 2.5f);
    EXPECT_TRUE(w.s.Shown("SentenceSliderShell"));
    w.MoveCore(w.s.Core().AnchoredPosition().x - 200);
    EXPECT_EQ(w.Page(), 0);
    w.Lift();
    w.Drag(-100);
    EXPECT_EQ(w.Page(), 1);
}

// The pivot shows one page: page k is in the window at pivot 2.5 − k.
TEST(SentenceSlider, EachPivotShowsItsPageInTheWindow) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    const Rect window = s.Find("SentenceSlider").ScreenRect();
    for (int k = 0; k < 5; ++k) {
        s.Core().SetPivot({2.5f - static_cast<float>(k), 0.5f});
        const Rect page = s.PageElement(static_cast<std::size_t>(k)).ScreenRect();
        EXPECT_NEAR(page.x, window.x, 0.01) << "page " << k;
        EXPECT_NEAR(page.w, window.w, 0.01) << "page " << k;
    }
}

// A finger dragging across the pages, as the learner does it: through hit testing and drags.
TEST(SentenceSlider, AFingerDragTurnsThePageAndTheNewPageGlidesIntoView) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    const Rect window = s.Find("SentenceSlider").ScreenRect();
    const Vec2 start{window.x + window.w / 2, window.y + window.h / 2};
    TouchInput& input = s.t->Input();
    input.Down(0, start);
    s.Step();
    for (int i = 1; i <= 10; ++i) {
        input.Move(0, {start.x - 20.0f * static_cast<float>(i), start.y});
        s.Step();
    }
    EXPECT_EQ(s.Slider().NowPage, 1);
    // Under the finger the pages did not leap: page 0 is still 200 units to the left.
    EXPECT_NEAR(s.PageElement(0).ScreenRect().x, window.x - 200, 0.5);
    input.Up(0, {start.x - 200, start.y});
    s.Step(45);
    EXPECT_EQ(s.Core().AnchoredPosition().x, 0);
    EXPECT_NEAR(s.PageElement(1).ScreenRect().x, window.x, 0.01);
    // A tap on the language button of the page in view still reaches it.
    s.Tap(*s.Page(1).Mybtn);
    EXPECT_EQ(s.PageText(1), "第2句中文");
}

// ← and → turn the pages one at a time within the five, gliding in as after a swipe; while a
// recording masks the pages they do not turn.
TEST(SentenceSlider, ArrowKeysTurnThePages) {
    struct Case {
        std::vector<Key> keys;
        int page;
    };
    const std::vector<Case> cases = {
        {{Key::Right}, 1},
        {{Key::Right, Key::Right, Key::Left}, 1},
        {{Key::Left}, 0},
        {{Key::Right, Key::Right, Key::Right, Key::Right, Key::Right, Key::Right}, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.size());
        DailyScreen s;
        s.OpenOn(2019, 3, 10);
        const Rect window = s.Find("SentenceSlider").ScreenRect();
        for (const Key key : c.keys) {
            s.t->Keys().Press(key);
            s.Step(45);
        }
        EXPECT_EQ(s.Slider().NowPage, c.page);
        EXPECT_EQ(s.Core().AnchoredPosition().x, 0);
        EXPECT_NEAR(s.PageElement(static_cast<std::size_t>(c.page)).ScreenRect().x, window.x, 0.01);
    }
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    s.Find("SentenseMask").Show();
    s.t->Keys().Press(Key::Right);
    s.Step(45);
    EXPECT_EQ(s.Slider().NowPage, 0) << "the page turned under the mask of a recording";
}

}  // namespace
}  // namespace quillora
