/*
 * Checks the SQLite store of practice takes: what it keeps, what it reports and how it behaves
 * when files or writes fail. The Store fixture opens a fresh store in a temporary folder and makes
 * recordings to hand in. Add writes a take's row and words and keeps its recording as a file
 * beside the database, so the tests compare History and the other queries with what lies in the
 * takes folder. Days are passed as numbers such as 20270104, and the queries are given today's
 * number instead of reading a clock.
 */
#include "progress/progress_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/progress/store_version.hpp"
#include "tests/support/progress_keys.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

SentenceKey Row(std::int32_t no, std::string text, std::string lesson = "L101") {
    return testing::LessonRow(no, std::move(text), std::move(lesson));
}
SentenceKey Day(std::int32_t day, std::int32_t no, std::string text) {
    return testing::DailySentence(day, no, std::move(text));
}

// Splits a day key: 20270104 / 10000 is 2027, 20270104 / 100 % 100 is 1 and 20270104 % 100 is 4.
// Seconds are 0.
LocalMoment At(std::int32_t dayKey, int hour = 12, int minute = 0) {
    return {dayKey / 10000, dayKey / 100 % 100, dayKey % 100, hour, minute, 0};
}

// Just the permission bits, without the file type. A missing file gives 0, which matches none of
// the expected modes, so these checks also prove that the file exists.
mode_t Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

struct Store {
    Store() : store(dir.Path() / "data", [this](std::string_view line) { log.emplace_back(line); }) {
        EXPECT_TRUE(store.Open());
    }
    // A recording of `bytes` bytes to keep.
    fs::path Take(std::size_t bytes = 1000) {
        // The counter gives each recording its own name, so one take cannot overwrite another's
        // source file.
        const fs::path p = dir.Path() / ("take" + std::to_string(made++) + ".wav");
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before the path is handed out.
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p;
    }
    bool Add(const SentenceKey& k, float score, LocalMoment at, bool audio = true,
             std::vector<WordScore> words = {}) {
        TakeRecord t;
        t.sentence = k;
        t.score = score;
        t.takenAt = at;
        t.seconds = 2.5;
        t.words = std::move(words);
        if (audio) t.audio = Take();
        const bool added = store.Add(t);
        // An ASSERT_TRUE around Add can say no more than that it was false; this puts the store's
        // own last log line into the test's output. Tests that provoke failures set expectFailures
        // to keep it quiet.
        if (!added && !expectFailures && !log.empty()) ADD_FAILURE() << log.back();
        return added;
    }
    std::vector<std::string> Kept() {
        std::vector<std::string> names;
        // Iterating a missing folder throws, so the takes folder has to exist even when nothing is
        // kept, also after Clear.
        for (const auto& e : fs::directory_iterator(store.Path().parent_path() / ProgressStore::TakesFolder))
            names.push_back(e.path().filename().string());
        return names;
    }

    TempDir dir;
    std::vector<std::string> log;
    // Stands after dir and log because its initialiser uses both; it is also destroyed before
    // them.
    ProgressStore store;
    int made = 0;
    bool expectFailures = false;
};

TEST(ProgressStore, KeepsTakesPrivatelyAndTellsARowsLastScoreAndHistory) {
    Store s;
    ASSERT_TRUE(s.Add(Row(1, "Hello."), 55, At(20270103, 9)));
    ASSERT_TRUE(s.Add(Row(1, "Hello."), 82.5f, At(20270104, 9)));
    ASSERT_TRUE(s.Add(Row(2, "Bye."), 70, At(20270104, 10)));
    ASSERT_TRUE(s.Add(Row(1, "Hello.", "L102"), 10, At(20270104, 11)));

    const auto last = s.store.LastScores("L101");
    ASSERT_EQ(last.size(), 2u);
    // Scores are looked up by row number because the order of LastScores is not something to rely
    // on here.
    std::map<std::int32_t, float> byNo;
    for (const auto& r : last) byNo[r.no] = r.score;
    EXPECT_FLOAT_EQ(byNo[1], 82.5f);
    EXPECT_FLOAT_EQ(byNo[2], 70);

    const auto history = s.store.History(Row(1, "Hello."));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_FLOAT_EQ(history[0].score, 82.5f);
    EXPECT_EQ(history[0].takenAt, "2027-01-04 09:00:00");
    EXPECT_EQ(history[1].dayKey, 20270103);
    ASSERT_TRUE(history[0].audio);
    EXPECT_EQ(fs::file_size(*history[0].audio), 1000u);

    // A row whose text changed is another sentence: no old mark, no history.
    EXPECT_TRUE(s.store.History(Row(1, "Hello there.")).empty());
    // The daily sentence of the same number and text is not the lesson's row.
    EXPECT_TRUE(s.store.History(Day(20270104, 1, "Hello.")).empty());

    const fs::path data = s.dir.Path() / "data";
    EXPECT_EQ(Mode(s.store.Path()), 0600u);
    // While the store is open, SQLite keeps recent writes in this side file, so it needs the same
    // private mode as the database.
    EXPECT_EQ(Mode(fs::path(s.store.Path().string() + "-wal")), 0600u);
    EXPECT_EQ(Mode(data / ProgressStore::TakesFolder), 0700u);
    EXPECT_EQ(Mode(*history[0].audio), 0600u);
}

TEST(ProgressStore, KeepsTheLastThreeRecordingsOfASentenceAndHoldsTheCapOldestFirst) {
    Store s;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(s.Add(Row(1, "Hello."), 50.0f + i, At(20270104, 9, i)));
    auto history = s.store.History(Row(1, "Hello."), 10);
    ASSERT_EQ(history.size(), 5u);
    // Newest first: indexes 0 to 2 are the takes of minutes 4, 3 and 2 and keep their recordings;
    // the older two keep just their scores.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(history[static_cast<std::size_t>(i)].audio.has_value(), i < 3) << i;
    EXPECT_EQ(s.Kept().size(), 3u);

    // Past the cap the oldest recordings of any sentence go, their takes stay.
    s.store.SetAudioCap(3500);
    ASSERT_TRUE(s.Add(Row(2, "Bye."), 60, At(20270104, 10)));
    ASSERT_TRUE(s.Add(Row(3, "Yes."), 60, At(20270104, 11)));
    EXPECT_EQ(s.Kept().size(), 3u);
    history = s.store.History(Row(1, "Hello."), 10);
    EXPECT_EQ(history.size(), 5u);
    EXPECT_TRUE(history[0].audio);
    EXPECT_FALSE(history[1].audio);
    EXPECT_TRUE(s.store.History(Row(3, "Yes."))[0].audio);
}

TEST(ProgressStore, AKeptRecordingThatIsGoneShowsItsTakeWithoutIt) {
    Store s;
    ASSERT_TRUE(s.Add(Row(1, "Hello."), 80, At(20270104)));
    // The file goes behind the store's back while the row still names it, so History has to look
    // whether the recording exists.
    fs::remove(*s.store.History(Row(1, "Hello."))[0].audio);
    const auto history = s.store.History(Row(1, "Hello."));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_FALSE(history[0].audio);
    EXPECT_FLOAT_EQ(history[0].score, 80);
}

TEST(ProgressStore, ATakeThatCannotBeKeptLeavesNothingHalfWrittenAndOneNotice) {
    Store s;
    s.expectFailures = true;
    // The recording to keep is not there.
    TakeRecord missing;
    missing.sentence = Row(1, "Hello.");
    missing.score = 80;
    missing.takenAt = At(20270104);
    missing.audio = s.dir.Path() / "nowhere.wav";
    // The take is refused as a whole, not kept without its recording.
    EXPECT_FALSE(s.store.Add(missing));
    // The database refuses the write half way (after the take's row, at its words).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(s.store.Path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other,
                     "CREATE TRIGGER full BEFORE INSERT ON take_words BEGIN SELECT RAISE(ABORT, 'disk is "
                     "full'); END;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);
    // The words matter here: with an empty list nothing would be inserted into take_words and the
    // trigger would not fire. By then the take's row is in and has to be undone, and its recording
    // must not stay in the folder either.
    EXPECT_FALSE(s.Add(Row(2, "Bye."), 70, At(20270104), true, {{"Bye.", 70}}));

    EXPECT_TRUE(s.store.History(Row(1, "Hello.")).empty());
    EXPECT_TRUE(s.store.History(Row(2, "Bye.")).empty());
    EXPECT_TRUE(s.Kept().empty()) << "a recording without its row was left";
    // Two failures have happened by now, yet there is one notice. The third failure below must not
    // bring it back.
    EXPECT_EQ(s.store.TakeNotice(), "無法儲存練習紀錄");
    EXPECT_FALSE(s.store.TakeNotice());
    EXPECT_FALSE(s.Add(Row(3, "Yes."), 70, At(20270104), true, {{"Yes.", 70}}));
    EXPECT_FALSE(s.store.TakeNotice()) << "the learner was told twice";
    ASSERT_FALSE(s.log.empty());
    EXPECT_NE(s.log.back().find("disk is full"), std::string::npos);
}

TEST(ProgressStore, ADamagedStoreIsSetAsideAndANewOneStarted) {
    // Three kinds of damage: a short text, a larger block of bytes that are no database, and a
    // file that starts like a SQLite header but has nothing behind it. The last would pass a check
    // of the opening bytes alone.
    for (const std::string& junk : {std::string("this is no database"), std::string(8192, '\xff'),
                                    std::string("SQLite format 3") + std::string(4096, '\0')}) {
        TempDir dir;
        const fs::path data = dir.Path() / "data";
        fs::create_directories(data);
        std::ofstream(data / ProgressStore::FileName, std::ios::binary) << junk;
        ProgressStore store(data, nullptr);
        ASSERT_TRUE(store.Open());
        EXPECT_EQ(store.TakeNotice(), "練習紀錄損毀，已重新開始記錄");
        EXPECT_FALSE(store.TakeNotice());
        int broken = 0;
        // The damaged file is renamed, not deleted. Searching backwards from position 0 matches
        // just names that begin with this prefix, and exactly one is expected.
        for (const auto& e : fs::directory_iterator(data))
            broken += e.path().filename().string().rfind("progress.sqlite3.broken-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(broken, 1);
        TakeRecord t;
        t.sentence = Row(1, "Hello.");
        t.score = 75;
        t.takenAt = At(20270104);
        EXPECT_TRUE(store.Add(t));
        EXPECT_EQ(store.History(Row(1, "Hello.")).size(), 1u);
    }
}

TEST(ProgressStore, AStoreOfANewerVersionIsLeftAloneAndNotUsed) {
    TempDir dir;
    const fs::path data = dir.Path() / "data";
    // An ASSERT inside the helper would end just the helper; this wrapper ends the test as well,
    // so it does not go on with a store that was never prepared.
    ASSERT_NO_FATAL_FAILURE(testing::StoreOfVersion(data, 99));
    ProgressStore later(data, nullptr);
    EXPECT_FALSE(later.Open());
    EXPECT_FALSE(later.Usable());
    TakeRecord t;
    t.sentence = Row(1, "Hello.");
    EXPECT_FALSE(later.Add(t));
    // The file stays under its own name, unlike a damaged one, so the newer program can still use
    // it.
    EXPECT_TRUE(fs::exists(data / ProgressStore::FileName));
}

TEST(ProgressStore, TheLocalDayDecidesStreaksAndAClockSetBackBreaksNothing) {
    Store s;
    // 23:59 and 00:01 are two days.
    ASSERT_TRUE(s.Add(Row(1, "A."), 90, At(20261231, 23, 59)));
    ASSERT_TRUE(s.Add(Row(1, "A."), 40, At(20270101, 0, 1)));
    ASSERT_TRUE(s.Add(Day(20270102, 1, "B."), 65, At(20270102, 8)));
    const auto days = s.store.PractisedDays(20261201, 20270131);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].dayKey, 20261231);
    EXPECT_EQ(days[1].dayKey, 20270101);

    struct Case {
        std::int32_t today;
        int streak;
    };
    // Practised days are 31 December, 1 January and 2 January. On the 2nd the streak is 3; on the
    // 3rd it still is, as that day may yet be practised; on the 4th a whole day was missed, so 0.
    // Seen from the 1st, the later day does not count, which leaves 2.
    for (const Case& c : {Case{20270102, 3}, Case{20270103, 3}, Case{20270104, 0}, Case{20270101, 2}}) {
        EXPECT_EQ(s.store.Summary(c.today).streak, c.streak) << c.today;
    }
    // A take from a clock set back a year goes in; today's figures ignore days after today.
    ASSERT_TRUE(s.Add(Row(2, "C."), 50, At(20260102)));
    EXPECT_EQ(s.store.Summary(20270102).streak, 3);
    // Seen from the day of the set-back clock, that take stands alone: the days after it are
    // ignored.
    EXPECT_EQ(s.store.Summary(20260102).streak, 1);
    EXPECT_EQ(s.store.History(Row(2, "C."))[0].dayKey, 20260102);
}

TEST(ProgressStore, SummaryMeansAndTheWeakestWords) {
    Store s;
    ASSERT_TRUE(
        s.Add(Row(1, "I think so."), 60, At(20270104, 9), false, {{"I", 90}, {"think", 30}, {"so", 80}}));
    ASSERT_TRUE(
        s.Add(Row(1, "I think so."), 80, At(20270104, 10), false, {{"I", 90}, {"Think", 50}, {"so", 59}}));
    ASSERT_TRUE(
        s.Add(Day(20270103, 2, "Very good."), 70, At(20270103, 10), false, {{"Very", 40}, {"good.", 95}}));
    ASSERT_TRUE(s.Add(Row(5, "Old."), 10, At(20261101), false, {{"Old.", 10}}));

    const ProgressSummary sum = s.store.Summary(20270104);
    // The 3rd and 4th of January make the streak and the days of this month. The sentences are
    // rows 1 and 5 and the daily one. The week holds three takes, although 4 January 2027 is a
    // Monday and the daily take is from the Sunday before. The total also counts the take from
    // November.
    EXPECT_EQ(sum.streak, 2);
    EXPECT_EQ(sum.daysThisMonth, 2);
    EXPECT_EQ(sum.sentencesPractised, 3);
    EXPECT_EQ(sum.takesThisWeek, 3);
    EXPECT_EQ(sum.takes, 4);

    const auto means = s.store.DailyMeans(20270104, 30);
    // Days come oldest first and days without takes are left out; 1 November lies outside the 30
    // days. On the 4th the mean is (60 + 80) / 2 = 70.
    ASSERT_EQ(means.size(), 2u);
    EXPECT_EQ(means[0].dayKey, 20270103);
    EXPECT_FLOAT_EQ(means[1].meanScore, 70);
    EXPECT_EQ(means[1].takes, 2);

    const auto weak = s.store.WeakWords(20270104, 30, 10);
    // Words are compared without regard to case, so "think" at 30 and "Think" at 50 are one word
    // missed twice. Of the two scores for "so", 59 counts as missed and 80 does not.
    ASSERT_EQ(weak.size(), 3u);
    EXPECT_EQ(weak[0].word, "think");
    EXPECT_EQ(weak[0].times, 2);
    EXPECT_EQ(weak[0].sentence.text, "I think so.");
    EXPECT_EQ(weak[0].sentence.no, 1);
    // Then the words missed once, the last missed first; "old." lies outside the 30 days.
    EXPECT_EQ(weak[1].word, "very");
    EXPECT_TRUE(weak[1].sentence.Daily());
    EXPECT_EQ(weak[1].sentence.day, 20270103);
    EXPECT_EQ(weak[2].word, "so");
}

// The words of a sentence carry its punctuation; a weak word is the same word without it.
TEST(ProgressStore, AWeakWordIsTheSameWithoutTheSentencesPunctuation) {
    Store s;
    ASSERT_TRUE(
        s.Add(Row(1, "Good mornings."), 50, At(20270104, 9), false, {{"Good", 90}, {"mornings.", 30}}));
    // "Mornings," at 20 joins "mornings." at 30 as one word missed twice. The "..." has the lowest
    // score of all, but nothing is left of it once the marks are gone.
    ASSERT_TRUE(s.Add(Row(2, "Mornings, then."), 50, At(20270104, 10), false,
                      {{"Mornings,", 20}, {"then.", 90}, {"...", 0}}));
    // Curly quotes take several bytes each in UTF-8, so they have to be removed as whole
    // characters, not as single ASCII marks.
    ASSERT_TRUE(s.Add(Row(3, "\u201CHi!\u201D"), 50, At(20270104, 11), false, {{"\u201CHi!\u201D", 10}}));
    const auto weak = s.store.WeakWords(20270104, 30, 10);
    ASSERT_EQ(weak.size(), 2u) << "a mark on its own is no word";
    EXPECT_EQ(weak[0].word, "mornings");
    EXPECT_EQ(weak[0].times, 2);
    EXPECT_EQ(weak[1].word, "hi");
}

TEST(ProgressStore, ClearingDeletesEveryTakeAndRecording) {
    Store s;
    ASSERT_TRUE(s.Add(Row(1, "Hello."), 80, At(20270104)));
    ASSERT_TRUE(s.store.Clear());
    EXPECT_TRUE(s.store.History(Row(1, "Hello.")).empty());
    EXPECT_TRUE(s.Kept().empty());
    EXPECT_EQ(s.store.Summary(20270104).takes, 0);
    // The store has to be ready for a new take straight after clearing, without being opened
    // again.
    ASSERT_TRUE(s.Add(Row(1, "Hello."), 70, At(20270104)));
    EXPECT_EQ(s.store.History(Row(1, "Hello.")).size(), 1u);
}

TEST(ProgressStore, AddingDaysCrossesMonthsYearsAndLeapDays) {
    struct Case {
        std::int32_t from;
        int days;
        std::int32_t to;
    };
    for (const Case& c :
         {Case{20270101, -1, 20261231}, Case{20240228, 1, 20240229}, Case{20230228, 1, 20230301},
          Case{20270104, -29, 20261206}, Case{20270104, 0, 20270104}}) {
        EXPECT_EQ(AddDays(c.from, c.days), c.to) << c.from << " " << c.days;
    }
}

}  // namespace
}  // namespace quillora
