/*
 * Practises two lesson rows and one daily sentence against canned scores, then starts the app
 * afresh and looks for those results on the screens that show them. Each block builds a scene with
 * its own engine, and Device hands the data directory from one block to the next. A block that
 * continues from earlier data calls StartOn before it opens anything, and Quit is the last use of
 * a scene because it destroys the engine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/endpoints.hpp"
#include "platform/core/engine.hpp"
#include "progress/progress_keeper.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/daily/daily_fixture.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/progress_keys.hpp"
#include "tests/support/test_engine.hpp"
#include "ui/score_level.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;

FakeReply Text(const std::string& body) {
    return FakeReply{200, std::vector<std::uint8_t>(body.begin(), body.end()), "", 1};
}

// The device's data directory between two runs of the app: each run starts on a copy of it and
// leaves its own data there once its engine has ended.
struct Device {
    void StartOn(testing::TestEngine& t) {
        // The old directory goes first: fs::copy throws when a file already exists, and leftovers
        // would mix with the kept data. A Quit must have come before, or there is nothing to copy.
        fs::remove_all(t->Files().DataDir());
        fs::copy(data(), t->Files().DataDir(), fs::copy_options::recursive);
    }
    // Ends the engine as quitting does (nothing flushed first), then keeps what it left.
    void Quit(testing::TestEngine& t) {
        // The path is taken while the engine still exists, because it is needed after the reset
        // below.
        const fs::path dataDir = t->Files().DataDir();
        t->Quit();
        t.Step();
        // The engine is destroyed before the copy, so whatever it writes while ending is kept too.
        t.engine.reset();
        fs::remove_all(data());
        fs::copy(dataDir, data(), fs::copy_options::recursive);
    }
    // A subdirectory, so Quit can remove and recreate it whole while the temporary directory
    // around it stays.
    fs::path data() const { return dir.Path() / "data"; }
    testing::TempDir dir;
};

void LoadLesson(testing::LessonScene& s) {
    // The same day as the daily page below, so that all the takes fall on one date.
    s.t->SetFixedLocalTime(testing::LocalTimeOf(2018, 5, 3, 9, 30));
    s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}, {"Is it?", "Ben", 9}});
}

std::string Figure(testing::LessonScene& s, const std::string& name) {
    return s.Find(name).Find("Value")->GetLabel()->text;
}

// Two rows of a lesson and a sentence of the day practised, the app quit and started again: the
// next run shows all three where the learner looks for them.
TEST(ProgressAcrossARestart, RowsTheDailyPageTheCalendarAndTheProgressScreenShowTheTakes) {
    Device device;
    {
        testing::LessonScene s(testing::Voice(4));
        LoadLesson(s);
        s.Tap("SetSingleUIBtn");
        // One word score for each word of the row. In the second reply "Is" gets 30 and "it" gets
        // 60, which is just high enough not to count as weak.
        const char* replies[] = {R"({"Score":85,"WordScores":[85,85]})",
                                 R"({"Score":45,"WordScores":[30,60]})"};
        for (std::size_t row = 0; row < 2; ++row) {
            const std::string text = row == 0 ? "It's fine." : "Is it?";
            s.http.Reply(ScoringAddress(Endpoints::Current().ersUrl, text), Text(replies[row]));
            s.Tap(*s.Rows()[row]);
            s.Tap("SingleRecordStart");
            s.Step(30);
            s.Tap("SingleRecordIng");
            s.Step(3);
        }
        ASSERT_EQ(s.Find("LessonProgressText").GetLabel()->text, "2/2 已練習");
        device.Quit(s.t);
    }
    {
        testing::DailyScreen d(testing::Voice(4));
        // Starting on the lesson's data means the next Quit keeps all three takes, not just the
        // daily one.
        device.StartOn(d.t);
        d.OpenOn(2018, 5, 3);
        d.http.Reply(ScoringAddress(d.ScorerBase(), "Today sentence 1."),
                     Text(R"({"Score":72,"WordScores":[70,74,71]})"));
        d.Tap("EveryDaySpeakRecord");
        d.Step(40);
        d.Tap("EveryDaySpeakRecordStart");
        d.Step(59);
        d.Tap("EveryDaySpeakRecordIng");
        d.Settle();
        d.Step();
        device.Quit(d.t);
    }

    // The next start.
    {
        testing::DailyScreen d;
        device.StartOn(d.t);
        d.OpenOn(2018, 5, 3);
        d.Step();
        Element& last = *d.PageElement(0).Find("DailyLastScore");
        ASSERT_TRUE(last.ActiveInTree());
        EXPECT_EQ(last.Find("DailyLastScoreText")->GetLabel()->text, "上次 72 分");
        EXPECT_FALSE(d.PageElement(1).Find("DailyLastScore")->ActiveInTree());
        d.Tap("CallCanlendarBtn");
        d.Step(5);
        Element& today = *d.Find("CalendarDaysBtn3").Find("CalendarPractisedMark");
        ASSERT_TRUE(today.ActiveInTree());
        EXPECT_EQ(today.GetImage()->color, LevelColor(WordLevel::Good)) << "the day's best is the row of 85";
        EXPECT_FALSE(d.Find("CalendarDaysBtn2").Find("CalendarPractisedMark")->ActiveInTree());
    }
    {
        testing::LessonScene s;
        device.StartOn(s.t);
        LoadLesson(s);
        // Looks the row up again on each call instead of holding an element.
        const auto mark = [&s](std::size_t row) -> Element& { return s.Rows()[row]->Child(1).Child(0); };
        ASSERT_TRUE(mark(0).ActiveInTree());
        ASSERT_TRUE(mark(1).ActiveInTree());
        EXPECT_EQ(mark(0).Child(0).GetLabel()->text, "85");
        EXPECT_EQ(mark(1).Child(0).GetLabel()->text, "45");
        EXPECT_EQ(mark(1).GetImage()->color, LevelColor(WordLevel::Practise));
        EXPECT_EQ(s.Find("LessonProgressText").GetLabel()->text, "2/2 已練習");

        s.Tap("SystemMenuBtn");
        s.Step(20);
        s.Tap("MyProgressBtn");
        s.Step(2);
        ASSERT_TRUE(s.Find("ProgressUI").ActiveInTree());
        // Two rows and one daily sentence make 3 sentences and 3 takes. All are of 3 May, hence
        // one day in the month and a streak of one.
        EXPECT_EQ(Figure(s, "ProgressSentences"), "3");
        EXPECT_EQ(Figure(s, "ProgressWeekTakes"), "3");
        EXPECT_EQ(Figure(s, "ProgressMonthDays"), "1");
        EXPECT_EQ(Figure(s, "ProgressStreak"), "1");
        ASSERT_TRUE(s.Find("ProgressWeakWord0").ActiveInTree());
        // The row spells it "Is"; the progress screen shows it in lower case.
        EXPECT_EQ(s.Find("ProgressWeakWord0").Find("ProgressWeakWordText")->GetLabel()->text, "is")
            << "the one word below 60";
    }
}

}  // namespace
}  // namespace quillora
