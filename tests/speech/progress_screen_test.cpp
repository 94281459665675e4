#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/screen_covers.hpp"
#include "progress/progress_keeper.hpp"
#include "progress/progress_ui.hpp"
#include "progress/record_outbox.hpp"
#include "speech/record_sender.hpp"
#include "speech/row_history_card.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/progress_keys.hpp"
#include "ui/score_level.hpp"
#include "ui/style.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::LessonScene;

SentenceKey Row(std::int32_t no, std::string text, std::string lesson = "42") {
    return testing::LessonRow(no, std::move(text), std::move(lesson));
}
using testing::DailySentence;

// The lesson "42" of two rows ("It's fine." no 7, "Is it?" no 9) on 2027-01-04.
struct Screen {
    Screen() { s.t->SetFixedLocalTime(testing::LocalTimeOf(2027, 1, 4, 9, 30)); }
    // A take left in the store by an earlier run, on January `day` (December for a day above 31).
    void Stored(const SentenceKey& k, float score, int day, std::vector<WordScore> words = {}) {
        ProgressStore store(s.t->Files().DataDir(), nullptr);
        ASSERT_TRUE(store.Open());
        TakeRecord t;
        t.sentence = k;
        t.score = score;
        t.words = std::move(words);
        t.takenAt = day > 31 ? LocalMoment{2026, 12, day - 31, 20, 0, 0} : LocalMoment{2027, 1, day, 8, 0, 0};
        ASSERT_TRUE(store.Add(t));
    }
    void Load() { s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}, {"Is it?", "Ben", 9}}); }
    void OpenScreen() {
        s.Tap("SystemMenuBtn");
        s.Step(20);
        s.Tap("MyProgressBtn");
        s.Step(2);
    }
    ProgressUI& Ui() { return *s.Find("ProgressUI").GetComponent<ProgressUI>(); }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    std::string Text(const std::string& name) { return s.Find(name).GetLabel()->text; }
    std::string Figure(const std::string& name) { return s.Find(name).Find("Value")->GetLabel()->text; }
    Element& Word(std::size_t i) { return s.Find("ProgressWeakWord" + std::to_string(i)); }
    std::string WordPart(std::size_t i, const char* part) { return Word(i).Find(part)->GetLabel()->text; }

    LessonScene s;
};

TEST(ProgressScreen, AnEmptyHistorySaysHowToStartAndTheScreenClosesWithEsc) {
    Screen p;
    p.Load();
    p.OpenScreen();
    ASSERT_TRUE(p.Shown("ProgressUI"));
    EXPECT_TRUE(p.Shown("ProgressEmpty"));
    EXPECT_NE(p.Text("ProgressEmpty").find("按下麥克風"), std::string::npos);
    EXPECT_FALSE(p.Shown("ProgressContent"));
    EXPECT_FALSE(p.Shown("ProgressClearBtn")) << "nothing to clear";
    EXPECT_EQ(p.Figure("ProgressStreak"), "0");
    p.s.t->PressKey(Key::Escape);
    p.s.Step();
    EXPECT_FALSE(p.Shown("ProgressUI"));
}

TEST(ProgressScreen, ShowsTheFiguresTheMeansAndTheWeakestWords) {
    Screen p;
    // The 2nd, 3rd and 4th practised (a streak of 3); the 20th of December too, out of this
    // month but inside the 30 days.
    p.Stored(Row(7, "It's fine."), 50, 2, {{"it's", 40}, {"fine", 60}});
    p.Stored(Row(7, "It's fine."), 70, 3, {{"It's", 55}, {"fine", 90}});
    p.Stored(Row(9, "Is it?"), 90, 4, {{"is", 95}, {"it", 85}});
    p.Stored(DailySentence(20270104, 2, "Good morning."), 80, 4, {{"good", 80}, {"morning", 30}});
    p.Stored(Row(3, "Elsewhere.", "77"), 40, 31 + 20, {{"elsewhere", 20}});
    p.Load();
    p.OpenScreen();
    EXPECT_FALSE(p.Shown("ProgressEmpty"));
    EXPECT_TRUE(p.Shown("ProgressContent"));
    EXPECT_EQ(p.Figure("ProgressStreak"), "3");
    EXPECT_EQ(p.Figure("ProgressMonthDays"), "3");
    EXPECT_EQ(p.Figure("ProgressSentences"), "4");
    EXPECT_EQ(p.Figure("ProgressWeekTakes"), "4") << "the 20th of December is not this week";

    // One mean a day, oldest first; the 4th's is that of its two takes.
    const auto& means = p.Ui().ShownMeans();
    ASSERT_EQ(means.size(), 4u);
    EXPECT_EQ(means.front().dayKey, 20261220);
    EXPECT_FLOAT_EQ(means.back().meanScore, 85);
    EXPECT_EQ(p.Text("ProgressChartStart"), "12/6");

    // Words below 60, most often first, whatever their case: "it's" twice.
    ASSERT_TRUE(p.Word(0).ActiveInTree());
    EXPECT_EQ(p.WordPart(0, "ProgressWeakWordText"), "it's");
    EXPECT_EQ(p.WordPart(0, "ProgressWeakWordTimes"), "2 次");
    EXPECT_EQ(p.WordPart(0, "ProgressWeakWordSentence"), "It's fine.");
    EXPECT_TRUE(p.Word(0).Find("ProgressWeakWordOpen")->ActiveInTree()) << "the app's own lesson opens";
    EXPECT_TRUE(p.Word(1).ActiveInTree());
    EXPECT_TRUE(p.Word(2).ActiveInTree());
    EXPECT_FALSE(p.Word(3).ActiveInTree()) << "60 is not below 60";
    // Another lesson's row cannot be opened from this run.
    for (std::size_t i = 1; i < 3; ++i) {
        const bool other = p.WordPart(i, "ProgressWeakWordText") == "elsewhere";
        EXPECT_EQ(p.Word(i).Find("ProgressWeakWordOpen")->ActiveInTree(), !other) << i;
    }
}

TEST(ProgressScreen, TheChartMarksEachDaysMeanInItsColourAndJoinsThem) {
    ChartGeometry g;
    g.width = 300;
    g.height = 120;
    const std::vector<DayMean> means = {{20261230, 40, 1}, {20270104, 90, 2}};
    const auto t = DrawMeanChart(means, 20270104, g);
    ASSERT_EQ(t->width, 300);
    ASSERT_EQ(t->height, 120);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p =
            &t->rgba[(static_cast<std::size_t>(y) * 300 + static_cast<std::size_t>(x)) * 4];
        return Color{p[0], p[1], p[2], p[3]};
    };
    // Today at the right end, 25 days back further left; each dot in its score's colour.
    const int today = g.X(29), before = g.X(24);
    EXPECT_EQ(today, 300 - ChartGeometry::Pad - 1);
    EXPECT_EQ(pixel(today, g.Y(90)), ScoreColor(90));
    EXPECT_EQ(pixel(before, g.Y(40)), ScoreColor(40));
    // The line between them, half way.
    EXPECT_EQ(pixel((today + before) / 2, (g.Y(90) + g.Y(40)) / 2), style::Brand);
    // Nothing drawn before the first practised day, above the guide lines.
    EXPECT_EQ(pixel(g.X(5), g.Y(95)).a, 0);
    EXPECT_EQ(pixel(g.X(5), g.Y(PractiseBelow)), style::Divider);
    // A day out of the 30 is left out.
    const auto alone = DrawMeanChart({{20261101, 50, 1}}, 20270104, g);
    EXPECT_EQ(alone->rgba, DrawMeanChart({}, 20270104, g)->rgba);
}

TEST(ProgressScreen, AWeakWordOpensItsRowWithTheRowsHistory) {
    Screen p;
    p.Stored(Row(9, "Is it?"), 50, 4, {{"is", 30}});
    p.Stored(Row(3, "Elsewhere.", "77"), 40, 4, {{"elsewhere", 20}, {"where", 10}});
    p.Load();
    p.OpenScreen();
    // Another lesson's word: nothing happens.
    std::size_t mine = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (p.WordPart(i, "ProgressWeakWordText") == "is") mine = i;
    }
    p.s.Tap(p.Word(mine == 0 ? 1 : 0));
    p.s.Step();
    EXPECT_TRUE(p.Shown("ProgressUI"));
    EXPECT_FALSE(p.Shown("RowHistoryCard"));

    p.s.Tap(p.Word(mine));
    p.s.Step(30);
    EXPECT_FALSE(p.Shown("ProgressUI"));
    ASSERT_TRUE(p.Shown("RowHistoryCard"));
    EXPECT_EQ(p.Text("RowHistorySentence"), "Is it?");
    EXPECT_TRUE(p.Shown("RowHistoryTake0"));
    EXPECT_FALSE(TakeProgressJump(*p.s.t, TakeKind::Single)) << "the jump was taken";
}

TEST(ProgressScreen, ClearingAsksFirstAndThenDeletesEverything) {
    Screen p;
    p.Stored(Row(7, "It's fine."), 75, 4);
    p.Load();
    EXPECT_TRUE(p.s.Rows()[0]->Child(1).Child(0).ActiveInTree()) << "the row's mark";
    p.OpenScreen();
    p.s.Tap("ProgressClearBtn");
    ASSERT_TRUE(p.Shown("ProgressClearQuestion"));
    p.s.Tap("ProgressClearNoBtn");
    EXPECT_FALSE(p.Shown("ProgressClearQuestion"));
    EXPECT_EQ(ProgressKeeper::Of(*p.s.t).Store().Summary(20270104).takes, 1) << "a no changes nothing";

    p.s.Tap("ProgressClearBtn");
    p.s.Tap("ProgressClearYesBtn");
    p.s.Step();
    EXPECT_FALSE(p.Shown("ProgressClearQuestion"));
    EXPECT_EQ(ProgressKeeper::Of(*p.s.t).Store().Summary(20270104).takes, 0);
    EXPECT_TRUE(p.Shown("ProgressEmpty"));
    EXPECT_EQ(p.Figure("ProgressSentences"), "0");
    p.s.Tap("ProgressCloseBtn");
    p.s.Step();
    EXPECT_FALSE(p.s.Rows()[0]->Child(1).Child(0).ActiveInTree()) << "the row's mark went too";
}

// A run that follows by itself stops under the screen, as under the menu.
TEST(ProgressScreen, CoversTheScreen) {
    Screen p;
    p.Load();
    p.OpenScreen();
    EXPECT_TRUE(p.s.Find("ScreenCovers").GetComponent<ScreenCovers>()->Covered());
    p.s.Tap("ProgressCloseBtn");
    EXPECT_FALSE(p.s.Find("ScreenCovers").GetComponent<ScreenCovers>()->Covered());
}

// A learning record the service has not taken for more than a day is a quiet line on the
// screen; one younger than that is not mentioned.
TEST(ProgressScreen, TellsOfLearningRecordsWaitingForMoreThanADay) {
    for (const double hours : {25.0, 1.0}) {
        Screen p;
        {
            RecordOutbox earlier(p.s.t->Files().DataDir(), nullptr);
            ASSERT_TRUE(earlier.Open());
            const double now =
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            ASSERT_TRUE(earlier.Add("m1", 3, R"({"id":"waiting"})", now - hours * 3600));
        }
        // The service is away: the record is sent again and goes on waiting.
        p.s.http.ReplyText(p.s.Base() + "LessonModule/m1/Sentences/3/ERS", "{}", 503);
        p.Load();
        p.OpenScreen();
        ASSERT_TRUE(p.Shown("ProgressUI"));
        EXPECT_FALSE(p.s.http.RequestsTo(p.s.Base() + "LessonModule/m1/Sentences/3/ERS").empty()) << hours;
        const bool old = hours * 3600 > RecordOutbox::LongWaitSeconds;
        EXPECT_EQ(p.Shown("ProgressRecordsWaiting"), old) << hours;
        if (old) {
            EXPECT_EQ(p.Text("ProgressRecordsWaiting"), WaitingRecordsLine(1));
        }
        p.s.Tap("ProgressCloseBtn");
        EXPECT_FALSE(p.Shown("ProgressRecordsWaiting")) << "it belongs to the screen";
    }
}

TEST(ProgressStoreNotice, ADamagedStoreIsSaidOnceForAFewSeconds) {
    Screen p;
    fs::create_directories(p.s.t->Files().DataDir());
    std::ofstream(p.s.t->Files().DataDir() / ProgressStore::FileName)
        << "this is no database at all, but long "
           "enough to be looked at as one";
    p.Load();
    ASSERT_TRUE(p.Shown("ProgressStoreNotice"));
    EXPECT_EQ(p.Text("ProgressStoreNoticeText"), "練習紀錄損毀，已重新開始記錄");
    p.s.Step(static_cast<int>(ProgressStoreNotice::ShownSeconds * 30) + 5);
    EXPECT_FALSE(p.Shown("ProgressStoreNotice"));
    p.s.Step(30);
    EXPECT_FALSE(p.Shown("ProgressStoreNotice")) << "said once";
    EXPECT_TRUE(ProgressKeeper::Of(*p.s.t).Usable()) << "a new store was started";
}

}  // namespace
}  // namespace quillora
