/*
 * Follows a practice score from the scorer's reply into the progress store and back onto the
 * lesson screen as row marks, a practised count and a card of recent takes. The Lesson fixture
 * either writes takes straight into the store before the lesson is loaded, or drives the single
 * panel through a whole recording with a prepared reply. Tests then compare what the store holds
 * with what the screen shows. The clock is fixed, which keeps dates, day summaries and wording
 * such as 今天 predictable.
 */
#include "speech/lesson_progress.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/audio/sound_source.hpp"
#include "progress/progress_keeper.hpp"
#include "speech/kestrow.hpp"
#include "speech/row_history_card.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/progress_keys.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::LessonScene;
using testing::Voice;

// 2027-01-04 09:30 on the device's clock.
std::time_t Morning() { return testing::LocalTimeOf(2027, 1, 4, 9, 30); }

// Builds the key under which a take is stored. A daily sentence also carries a day, here the same
// date as Morning(), so that it differs from a lesson row even when number and text agree.
SentenceKey Row(std::int32_t no, std::string text, std::string lesson = "42",
                TakeKind kind = TakeKind::Single) {
    SentenceKey k = testing::LessonRow(no, std::move(text), std::move(lesson), kind);
    if (kind == TakeKind::Daily) k.day = 20270104;
    return k;
}

// A lesson of two rows ("It's fine." no 7, "Is it?" no 9) on a clock fixed at Morning().
struct Lesson {
    // The clock is fixed before anything is stored or loaded, so takes practised in a test are
    // dated 2027-01-04 09:30.
    Lesson() : s(Voice(4)) { s.t->SetFixedLocalTime(Morning()); }
    // Writes takes straight into the device's store, as an earlier run of the app left them.
    void Stored(const SentenceKey& k, float score, int day = 4, int hour = 9, bool audio = false) {
        ProgressStore store(s.t->Files().DataDir(), nullptr);
        // A fatal assertion in a helper leaves only the helper; the calling test carries on and
        // fails later on the missing take.
        ASSERT_TRUE(store.Open());
        TakeRecord t;
        t.sentence = k;
        t.score = score;
        t.takenAt = {2027, 1, day, hour, 0, 0};
        t.seconds = 1.5;
        if (audio) {
            // The counter gives each stored take its own source file, so a later take doesn't
            // overwrite an earlier one's recording.
            const fs::path wav = s.t.dir.Path() / ("stored" + std::to_string(made++) + ".wav");
            const auto bytes = testing::MakeWav(std::vector<std::int16_t>(8000, 1000), 8000);
            std::ofstream(wav, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            t.audio = wav;
        }
        ASSERT_TRUE(store.Add(t));
    }
    void Load() { s.OpenAndLoad("Dialog", {{"It's fine.", "Amy", 7}, {"Is it?", "Ben", 9}}); }
    // The single panel's take of row 0, the scorer answering `reply`; `frames` recorded.
    void Practise(const std::string& reply, long status = 200, int frames = 30) {
        s.Tap("SetSingleUIBtn");
        const std::string url = ScoringAddress(Endpoints::Current().ersUrl, "It's fine.");
        // The reply must be in place before the recording stops, because stopping is what sends
        // the take. It is bound to the address for row 0's exact text.
        s.http.Reply(url, FakeReply{status, std::vector<std::uint8_t>(reply.begin(), reply.end()), "", 1});
        s.Tap(*s.Rows()[0]);
        s.Tap("SingleRecordStart");
        s.Step(frames);
        s.Tap("SingleRecordIng");
        // These frames let the scorer's answer arrive and be handled; the flush after them makes
        // the keeper finish its pending work before a test reads the store.
        s.Step(3);
        Keeper().Flush();
    }
    ProgressKeeper& Keeper() { return ProgressKeeper::Of(*s.t); }
    // Reaches the mark by position: the first child of the row's second child. The mark's own
    // first child holds the score text, so a change to the row layout has to be followed here.
    Element& Mark(std::size_t row) { return s.Rows()[row]->Child(1).Child(0); }
    std::string Count() { return s.Find("LessonProgressText").GetLabel()->text; }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    void OpenCard() { s.Tap(*Mark(0).Find("RowScoreMarkTap")); }
    RowHistoryCard& Card() { return *s.Find("RowHistoryCard").GetComponent<RowHistoryCard>(); }

    LessonScene s;
    int made = 0;
};

TEST(LessonProgressFromTheStore, RowsTakeTheirLastStoredScoreByNumberAndText) {
    Lesson l;
    l.Stored(Row(7, "It's fine."), 40, 2);
    // Same key as the take of the 2nd, one day later. The row shows this 85, not the 40.
    l.Stored(Row(7, "It's fine."), 85, 3);
    // Row 9's text has changed since: another sentence, no old mark.
    l.Stored(Row(9, "Is it really?"), 95, 3);
    // The same number and text in another lesson, and as a sentence of the day.
    l.Stored(Row(9, "Is it?", "43"), 50, 3);
    // Number and text match row 9, but the kind, the day and the empty lesson do not, so the row
    // must stay unmarked.
    l.Stored(Row(9, "Is it?", "", TakeKind::Daily), 50, 3);
    l.Load();
    ASSERT_TRUE(l.Mark(0).ActiveInTree());
    EXPECT_EQ(l.Mark(0).Child(0).GetLabel()->text, "85");
    EXPECT_EQ(l.Mark(0).GetImage()->color, LevelColor(WordLevel::Good));
    EXPECT_FALSE(l.Mark(1).ActiveInTree());
    // Only row 7 found a take under its own key, hence one of two.
    EXPECT_EQ(l.Count(), "1/2 已練習");
}

TEST(LessonProgressFromTheStore, AScoredTakeIsKeptWithEverythingItsRowNeeds) {
    Lesson l;
    l.Load();
    EXPECT_EQ(l.Count(), "0/2 已練習");
    l.Practise(R"({"Score":72.8,"WordScores":[70,75]})");
    EXPECT_EQ(l.Count(), "1/2 已練習");
    const auto history = l.Keeper().Store().History(Row(7, "It's fine."));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_FLOAT_EQ(history[0].score, 72.8f);
    EXPECT_EQ(history[0].takenAt, "2027-01-04 09:30:00");
    // About 30 frames pass between start and stop, close to one second; the tolerance absorbs the
    // frames spent on the taps.
    EXPECT_NEAR(history[0].seconds, 1.0, 0.1);
    // The recording kept is the take the scorer got.
    ASSERT_TRUE(history[0].audio);
    const fs::path take = Kestrow::PathFor(*l.s.t, SingleRecordUI::FileName);
    EXPECT_EQ(fs::file_size(*history[0].audio), fs::file_size(take));
    const auto weak = l.Keeper().Store().WeakWords(20270104);
    EXPECT_TRUE(weak.empty()) << "no word below 60";

    // The next start of the app: the same store, a new screen.
    Lesson again;
    // The new fixture already has a data directory of its own. It is removed first so that the
    // copy is the only content, and the copy comes before Load, which is when the marks are read.
    fs::remove_all(again.s.t->Files().DataDir());
    fs::copy(l.s.t->Files().DataDir(), again.s.t->Files().DataDir(), fs::copy_options::recursive);
    again.Load();
    // 72.8 reads 72: the shown number is cut, not rounded.
    EXPECT_EQ(again.Mark(0).Child(0).GetLabel()->text, "72");
    EXPECT_EQ(again.Count(), "1/2 已練習");
}

TEST(LessonProgressFromTheStore, TakesWithNothingToKeepAreNeitherKeptNorMarked) {
    struct Case {
        const char* what;
        std::string reply;
        long status;
        int frames;
    };
    // The last case has a perfectly good reply of 90, so only the length of the take can keep it
    // out. The silent one is a valid reply too, with the score and both words at zero.
    for (const Case& c : {Case{"a failed scoring", "scorer down", 503, 30},
                          Case{"an unusable reply", "<html></html>", 200, 30},
                          Case{"silence", R"({"Score":0,"WordScores":[0,0]})", 200, 30},
                          Case{"a take too short", R"({"Score":90,"WordScores":[90,90]})", 200, 1}}) {
        Lesson l;
        l.Load();
        l.Practise(c.reply, c.status, c.frames);
        EXPECT_EQ(l.Keeper().Store().Summary(20270104).takes, 0) << c.what;
        EXPECT_FALSE(l.Mark(0).ActiveInTree()) << c.what;
        EXPECT_EQ(l.Count(), "0/2 已練習") << c.what;
    }
}

TEST(LessonProgressFromTheStore, WordsAreKeptOnlyWhenTheScoresMatchThem) {
    Lesson l;
    l.Load();
    // One score for a sentence of two words can't be assigned to either, so the take is kept with
    // its 45 but no word is recorded as weak.
    l.Practise(R"({"Score":45,"WordScores":[30]})");
    EXPECT_EQ(l.Keeper().Store().History(Row(7, "It's fine.")).size(), 1u);
    EXPECT_TRUE(l.Keeper().Store().WeakWords(20270104).empty());
    Lesson m;
    m.Load();
    m.Practise(R"({"Score":45,"WordScores":[30,80]})");
    const auto weak = m.Keeper().Store().WeakWords(20270104);
    ASSERT_EQ(weak.size(), 1u);
    // Words are stored lowercased and without the sentence's punctuation. "fine" at 80 is not
    // weak, so only the word at 30 is listed.
    EXPECT_EQ(weak[0].word, "it's");
    EXPECT_EQ(weak[0].sentence.no, 7);
}

TEST(RowHistory, TheMarkOpensTheLastThreeTakesWithAPlayControlWhereTheRecordingIsKept) {
    Lesson l;
    // Four takes are stored, oldest first, while the card lists three, newest first; this one at
    // 30 drops off the end.
    l.Stored(Row(7, "It's fine."), 30, 1, 8, true);
    l.Stored(Row(7, "It's fine."), 55, 2, 20, true);
    l.Stored(Row(7, "It's fine."), 68, 4, 8, true);
    l.Stored(Row(7, "It's fine."), 91, 4, 9, true);
    // The newest take's recording has gone from the disk.
    {
        ProgressStore store(l.s.t->Files().DataDir(), nullptr);
        ASSERT_TRUE(store.Open());
        // History is newest first, so index 0 is the take at 91. Only its audio file goes; the
        // record stays, and its line appears without a play control. The enclosing block ends the
        // store's life before the lesson loads.
        fs::remove(*store.History(Row(7, "It's fine."))[0].audio);
    }
    l.Load();
    EXPECT_FALSE(l.Card().IsOpen());
    l.OpenCard();
    ASSERT_TRUE(l.Card().IsOpen());
    EXPECT_EQ(l.s.Find("RowHistorySentence").GetLabel()->text, "It's fine.");
    EXPECT_FALSE(l.Shown("RowHistoryEmpty"));
    struct Line {
        const char* score;
        const char* when;
        bool play;
    };
    // The fixed day is the 4th, so both takes of that day read 今天. The 2nd is two days back,
    // neither today nor yesterday, and gets its date.
    const Line expected[] = {
        {"91", "今天 09:00", false}, {"68", "今天 08:00", true}, {"55", "1月2日 20:00", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        Element& line = l.s.Find("RowHistoryTake" + std::to_string(i));
        ASSERT_TRUE(line.ActiveInTree()) << i;
        EXPECT_EQ(line.FindPath("RowHistoryScore/RowHistoryScoreText")->GetLabel()->text, expected[i].score);
        EXPECT_EQ(line.Find("RowHistoryTime")->GetLabel()->text, expected[i].when);
        EXPECT_EQ(line.Find("RowHistoryPlay")->ActiveInTree(), expected[i].play) << i;
    }
    EXPECT_EQ(l.s.Find("RowHistoryTake0").Find("RowHistoryScore")->GetImage()->color,
              LevelColor(WordLevel::Good));

    // The second take plays, and its control stops it again.
    Element& play = *l.s.Find("RowHistoryTake1").Find("RowHistoryPlay");
    l.s.Tap(play);
    l.s.Step(2);
    const auto& source = l.s.Find("RowHistoryCard").Sound();
    ASSERT_TRUE(source && source->IsPlaying());
    // The picture shows what a tap would do next, not the current state, so it is "pause" while
    // the take plays.
    EXPECT_EQ(play.GetImage()->picture, "pause");
    l.s.Tap(play);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(play.GetImage()->picture, "play");
}

TEST(RowHistory, TheCardClosesWithItsCrossEscOrATapBesideIt) {
    struct Case {
        const char* how;
        std::function<void(Lesson&)> close;
    };
    const std::vector<Case> cases = {
        {"✕", [](Lesson& l) { l.s.Tap("RowHistoryClose"); }},
        {"Esc",
         [](Lesson& l) {
             l.s.t->Keys().Press(Key::Escape);
             // Input is only queued until a frame handles it, so the key press needs this step
             // before the card can be seen to close.
             l.s.Step();
         }},
        {"a tap beside it",
         [](Lesson& l) {
             l.s.t->Input().Tap({40, 60});
             l.s.Step();
         }},
    };
    for (const Case& c : cases) {
        Lesson l;
        l.Stored(Row(7, "It's fine."), 80, 4, 8, true);
        l.Load();
        l.OpenCard();
        ASSERT_TRUE(l.Card().IsOpen()) << c.how;
        // Playback is running when the card closes, so each way of closing has to stop the sound
        // as well as hide the card.
        l.s.Tap(*l.s.Find("RowHistoryTake0").Find("RowHistoryPlay"));
        l.s.Step(2);
        c.close(l);
        EXPECT_FALSE(l.Card().IsOpen()) << c.how;
        EXPECT_FALSE(l.s.Find("RowHistoryCard").Sound()->IsPlaying()) << c.how << ": still playing";
        // A tap inside the card is the card's own.
        l.OpenCard();
        l.s.Tap("RowHistorySentence");
        EXPECT_TRUE(l.Card().IsOpen()) << c.how;
    }
}

TEST(LessonProgressFromTheStore, ClearingTheStoreTakesTheMarksAway) {
    Lesson l;
    l.Stored(Row(7, "It's fine."), 80);
    l.Load();
    ASSERT_TRUE(l.Mark(0).ActiveInTree());
    ASSERT_TRUE(l.Keeper().Clear());
    // The marks are checked after one more frame, which gives the screen the chance to take up the
    // emptied store.
    l.s.Step();
    EXPECT_FALSE(l.Mark(0).ActiveInTree());
    EXPECT_EQ(l.Count(), "0/2 已練習");
}

TEST(RowHistory, ATakesMomentReadsAsTheLearnerWouldSayIt) {
    struct Case {
        const char* takenAt;
        std::int32_t today;
        const char* text;
    };
    // Days are compared by calendar, not by subtracting the numbers: 20270101 - 20261231 is 8870,
    // yet the two are neighbours. The year appears only when it differs from today's, seconds are
    // dropped, and text that is not a moment comes back unchanged.
    for (const Case& c : {Case{"2027-01-04 18:30:05", 20270104, "今天 18:30"},
                          Case{"2027-01-03 08:05:00", 20270104, "昨天 08:05"},
                          Case{"2026-12-31 23:59:59", 20270101, "昨天 23:59"},
                          Case{"2027-01-02 07:00:00", 20270104, "1月2日 07:00"},
                          Case{"2026-12-30 23:59:00", 20270104, "2026年12月30日 23:59"},
                          Case{"2027-02-01 10:00:00", 20270104, "2月1日 10:00"},
                          Case{"not a moment", 20270104, "not a moment"}}) {
        EXPECT_EQ(TakenAtText(c.takenAt, c.today), c.text) << c.takenAt;
    }
}

}  // namespace
}  // namespace quillora
