/*
 * Drives the daily-sentence screen through scripted taps and faked scoring replies, then checks
 * where a score ends up: in the progress store, under its sentence, on the calendar and behind the
 * progress screen. Scores get in by two routes: Daily::Practise records a take through the UI,
 * while Stored writes rows straight into the data directory. Tests that need earlier rows build
 * Daily with false, set today, store, and only then open the screen. Each Daily has its own screen
 * and engine, but the selected date is read through the EveryDaySentenceCtrl class itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "calendar/calendar_part.hpp"
#include "calendar/calendar_ui.hpp"
#include "platform/core/engine.hpp"
#include "progress/progress_keeper.hpp"
#include "progress/progress_ui.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/daily/daily_fixture.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/progress_keys.hpp"
#include "tests/support/test_engine.hpp"
#include "ui/score_level.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::DailyScreen;
using testing::Voice;

FakeReply Text(const std::string& body, long status = 200) {
    return FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", 1};
}

// The day is the date as one integer, year, month, day: 3 May 2018 is 20180503. Sentence numbers
// count from one while slider pages count from zero, so page 1 holds sentence 2.
SentenceKey DayKey(std::int32_t day, std::int32_t no, std::string text) {
    return testing::DailySentence(day, no, std::move(text));
}

// A take left in the device's store by an earlier run.
void Stored(DailyScreen& s, const SentenceKey& k, float score, LocalMoment at) {
    // This store is local to the call and apart from the one ProgressKeeper holds; the two meet
    // only through the data directory. A failed ASSERT_TRUE returns from this helper, not from the
    // test that called it.
    ProgressStore store(s.t->Files().DataDir(), nullptr);
    ASSERT_TRUE(store.Open());
    TakeRecord t;
    t.sentence = k;
    t.score = score;
    // The word gets half the sentence's score, so a take of 40 leaves "past" at 20, which the
    // progress-screen test relies on to get a weak word to tap.
    t.words = {{"past", score / 2}};
    t.takenAt = at;
    ASSERT_TRUE(store.Add(t));
}

// The daily screen on 2018-05-03, "Today sentence 1." … "Today sentence 5." on its pages.
struct Daily {
    explicit Daily(bool open = true) : s(Voice(4)) {
        if (open) s.OpenOn(2018, 5, 3);
    }
    // Takes a zero-based page. The text built here must equal the sentence served for that page,
    // because the fake reply is registered under an address made from it, and that has to be in
    // place before the recording is sent.
    void Practise(int page, const std::string& reply, long status = 200) {
        const std::string text = "Today sentence " + std::to_string(page + 1) + ".";
        s.http.Reply(ScoringAddress(s.ScorerBase(), text), Text(reply, status));
        s.Slider().NowPage = page;
        s.Step();
        s.Tap("EveryDaySpeakRecord");
        s.Step(40);
        s.Tap("EveryDaySpeakRecordStart");
        s.Step(59);
        s.Tap("EveryDaySpeakRecordIng");
        s.Settle();
        s.Step();
        // Flushed before returning, since callers read the store and the score label straight
        // afterwards.
        ProgressKeeper::Of(*s.t).Flush();
        s.Step();
    }
    // The element is looked up even while hidden, so tests can call this before any take and check
    // ActiveInTree.
    Element& LastScore(std::size_t page) { return *s.PageElement(page).Find("DailyLastScore"); }
    std::string LastScoreText(std::size_t page) {
        return LastScore(page).Find("DailyLastScoreText")->GetLabel()->text;
    }
    void OpenCalendar() {
        s.Tap("CallCanlendarBtn");
        s.Step(5);
    }
    // The day is looked up in whichever month the calendar is showing: after a step back from May,
    // Dot(30) is 30 April.
    Element& Dot(int day) {
        return *s.Find("CalendarDaysBtn" + std::to_string(day)).Find("CalendarPractisedMark");
    }
    DailyScreen s;
};

TEST(DailyProgress, ATakeIsKeptAsTheDaysSentenceAndShowsUnderIt) {
    Daily d;
    EXPECT_FALSE(d.LastScore(1).ActiveInTree());
    d.Practise(1, R"({"Score":72,"WordScores":[70,74,71]})");
    const auto history = ProgressKeeper::Of(*d.s.t).Store().History(DayKey(20180503, 2, "Today sentence 2."));
    ASSERT_EQ(history.size(), 1u);
    // The word scores average about 71.67, so an exact 72 shows that the reply's own Score is what
    // is kept.
    EXPECT_FLOAT_EQ(history[0].score, 72);
    EXPECT_EQ(history[0].dayKey, 20180503);
    // Asserted rather than expected because the next line dereferences it.
    ASSERT_TRUE(history[0].audio);
    EXPECT_TRUE(fs::exists(*history[0].audio));
    // Not kept as a lesson's row.
    EXPECT_TRUE(ProgressKeeper::Of(*d.s.t).Store().LastScores("").empty());

    ASSERT_TRUE(d.LastScore(1).ActiveInTree());
    EXPECT_EQ(d.LastScoreText(1), "上次 72 分");
    EXPECT_EQ(d.LastScore(1).GetImage()->color, LevelColor(WordLevel::Fair));
    EXPECT_FALSE(d.LastScore(0).ActiveInTree());
}

TEST(DailyProgress, TakesWithNothingToKeepLeaveNoScoreUnderTheSentence) {
    struct Case {
        const char* what;
        const char* reply;
        long status;
    };
    // A fresh Daily for each case keeps one case's takes from counting in the other. The first
    // reply succeeds with a zero score, the second fails with status 503; neither may add a take
    // to the day's summary.
    for (const Case& c : {Case{"silence", R"({"Score":0,"WordScores":[0,0,0]})", 200},
                          Case{"a failed scoring", "down", 503}}) {
        Daily d;
        d.Practise(0, c.reply, c.status);
        EXPECT_EQ(ProgressKeeper::Of(*d.s.t).Store().Summary(20180503).takes, 0) << c.what;
        EXPECT_FALSE(d.LastScore(0).ActiveInTree()) << c.what;
    }
}

// The same day's sentence by its number and text: a store whose file for that day was rewritten
// since keeps the old score off the new sentence.
TEST(DailyProgress, APageShowsTheLastScoreOfItsOwnDaysSentenceOnly) {
    Daily d(false);
    d.s.SetToday(2018, 5, 3);
    // Page 0 has two takes, and the 9:00 one, 91, is shown. The other two rows each miss by one
    // part of the key: sentence 2 has the right day but another text, sentence 3 the right text
    // but the day before.
    Stored(d.s, DayKey(20180503, 1, "Today sentence 1."), 55, {2018, 5, 3, 8, 0, 0});
    Stored(d.s, DayKey(20180503, 1, "Today sentence 1."), 91, {2018, 5, 3, 9, 0, 0});
    Stored(d.s, DayKey(20180503, 2, "An older wording."), 80, {2018, 5, 3, 9, 0, 0});
    Stored(d.s, DayKey(20180502, 3, "Today sentence 3."), 80, {2018, 5, 2, 9, 0, 0});
    d.s.OpenOn(2018, 5, 3);
    d.s.Step();
    EXPECT_EQ(d.LastScoreText(0), "上次 91 分");
    EXPECT_EQ(d.LastScore(0).GetImage()->color, LevelColor(WordLevel::Good));
    EXPECT_FALSE(d.LastScore(1).ActiveInTree());
    EXPECT_FALSE(d.LastScore(2).ActiveInTree());
    // Cleared, the score goes.
    ASSERT_TRUE(ProgressKeeper::Of(*d.s.t).Clear());
    d.s.Step();
    EXPECT_FALSE(d.LastScore(0).ActiveInTree());
}

TEST(DailyProgress, TheCalendarMarksPractisedDaysByTheirBestScoreAndSaysTheStreak) {
    Daily d(false);
    d.s.SetToday(2018, 5, 3);
    // 23:59 and 00:01 are two days; the 1st's best is a fair one.
    Stored(d.s, DayKey(20180430, 1, "A."), 30, {2018, 4, 30, 23, 59, 0});
    // Two takes on the 1st, 45 and then 65: the mark takes its colour from the 65.
    Stored(d.s, DayKey(20180501, 1, "A."), 45, {2018, 5, 1, 0, 1, 0});
    Stored(d.s, DayKey(20180501, 2, "B."), 65, {2018, 5, 1, 20, 0, 0});
    Stored(d.s, DayKey(20180502, 1, "C."), 90, {2018, 5, 2, 9, 0, 0});
    d.s.OpenOn(2018, 5, 3);
    d.OpenCalendar();
    EXPECT_TRUE(d.Dot(1).ActiveInTree());
    EXPECT_EQ(d.Dot(1).GetImage()->color, LevelColor(WordLevel::Fair));
    EXPECT_EQ(d.Dot(2).GetImage()->color, LevelColor(WordLevel::Good));
    EXPECT_FALSE(d.Dot(3).ActiveInTree()) << "today is not practised yet";
    EXPECT_FALSE(d.Dot(4).ActiveInTree());
    // Until yesterday: the 30th, the 1st and the 2nd.
    EXPECT_TRUE(d.s.Shown("CalendarStreakText"));
    EXPECT_EQ(d.s.Find("CalendarStreakText").GetLabel()->text, "連續 3 天");
    // The month before has its own marks.
    d.s.Tap("CalendarLastMonthBtn");
    d.s.Step(5);
    EXPECT_TRUE(d.Dot(30).ActiveInTree());
    EXPECT_EQ(d.Dot(30).GetImage()->color, LevelColor(WordLevel::Practise));
    EXPECT_FALSE(d.Dot(29).ActiveInTree());
    // The calendar is closed before practising, as Practise taps the daily screen's own buttons.
    d.s.Tap("closeUIBtn");

    // Today's take: today is marked when the calendar opens again.
    d.Practise(0, R"({"Score":85,"WordScores":[85,85,85]})");
    d.s.Tap("EveryDaySpeakRecordClose");
    d.s.Step(40);
    d.OpenCalendar();
    // Today's 85 fills the 3rd, so the run from 30 April to 3 May grows from 3 days to 4.
    EXPECT_TRUE(d.Dot(3).ActiveInTree());
    EXPECT_EQ(d.Dot(3).GetImage()->color, LevelColor(WordLevel::Good));
    EXPECT_EQ(d.s.Find("CalendarStreakText").GetLabel()->text, "連續 4 天");
}

// A daily sentence chosen on the progress screen: its day is selected and its page turned to;
// one chosen on the lesson screen waits for the daily screen to start.
TEST(DailyProgress, ASentenceChosenOnTheProgressScreenShowsItsDayAndPage) {
    Daily d(false);
    d.s.SetToday(2018, 5, 3);
    Stored(d.s, DayKey(20180502, 4, "Past sentence 4."), 40, {2018, 5, 2, 9, 0, 0});
    // The day before needs its sentences served too, because the jump leaves 3 May and loads that
    // day.
    d.s.ServeDay(2018, 5, 2, DailyScreen::FiveSentences("Past"));
    d.s.OpenOn(2018, 5, 3);
    d.s.Tap("SystemMenuBtn");
    d.s.Step(20);
    d.s.Tap("MyProgressBtn");
    d.s.Step(2);
    ASSERT_TRUE(d.s.Shown("ProgressUI"));
    ASSERT_TRUE(d.s.Shown("ProgressWeakWord0")) << "its one word was scored 20";
    d.s.Tap("ProgressWeakWord0");
    d.s.Settle();
    d.s.Step(2);
    EXPECT_FALSE(d.s.Shown("ProgressUI"));
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20180502);
    EXPECT_EQ(d.s.PageText(3), "Past sentence 4.");
    // Sentence 4 sits on page index 3.
    EXPECT_EQ(d.s.Slider().NowPage, 3);

    Daily later(false);
    later.s.SetToday(2018, 5, 3);
    later.s.ServeDay(2018, 5, 2, DailyScreen::FiveSentences("Past"));
    // Requested before OpenOn, so the jump has to be held until the daily screen starts; sentence
    // 2 then lands on page index 1.
    RequestProgressJump(*later.s.t, DayKey(20180502, 2, "Past sentence 2."));
    later.s.OpenOn(2018, 5, 3);
    later.s.Settle();
    later.s.Step(2);
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20180502);
    EXPECT_EQ(later.s.Slider().NowPage, 1);
}

// The streak says something from two days on.
TEST(CalendarStreak, IsShownFromTwoDaysOn) {
    testing::TestEngine t;
    t->SetWiringFault([](const std::string&) {});
    const CalendarPart part = BuildCalendar(t->Root());
    // A null text means the streak must be hidden. One calendar serves all four cases in turn, so
    // going from 1 to 2 must reveal the element and going from 2 to 31 must replace its text.
    for (const auto& [days, text] :
         {std::pair<int, const char*>{0, nullptr}, {1, nullptr}, {2, "連續 2 天"}, {31, "連續 31 天"}}) {
        part.calendar.SetStreak(days);
        Element& streak = *part.sheet.Find("CalendarStreakText");
        EXPECT_EQ(streak.Shown(), text != nullptr) << days;
        if (text != nullptr) {
            EXPECT_EQ(streak.GetLabel()->text, text);
        }
    }
}

}  // namespace
}  // namespace quillora
