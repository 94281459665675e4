/*
 * Checks the keeper that writes practice takes to a ProgressStore away from the caller's thread.
 * Takes go in through Keep, Flush waits for the writing, and the result is then read back through
 * Store(). Clear and the keeper's destruction also have to deal with takes still waiting. Trouble
 * with the store reaches the learner as one notice, which TakeNotice hands out once, while the
 * cause goes to the log callback.
 */
#include "progress/progress_keeper.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "tests/progress/store_version.hpp"
#include "tests/support/progress_keys.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The day is fixed, so Summary(20270104) counts these takes. The text is made from the number, so
// equal numbers give the same sentence, and the minute sets the order of its takes.
TakeRecord Take(std::int32_t no, float score, int minute = 0) {
    TakeRecord t;
    t.sentence.kind = TakeKind::Single;
    t.sentence.lessonId = "L101";
    t.sentence.moduleId = "M101";
    t.sentence.no = no;
    t.sentence.text = "Row " + std::to_string(no) + ".";
    t.score = score;
    t.takenAt = {2027, 1, 4, 9, minute, 0};
    t.seconds = 2;
    t.words = {{"Row", score}};
    return t;
}

// The score plays no part in the key, so any value does.
SentenceKey KeyOf(std::int32_t no) { return Take(no, 0).sentence; }

struct Keeper {
    // The parameter hides the member of the same name: the test for empty looks at the parameter,
    // while this->data is the finished member. With no folder given, one inside dir is used.
    explicit Keeper(fs::path data = {})
        : data(data.empty() ? dir.Path() / "data" : std::move(data)),
          keeper(std::make_unique<ProgressKeeper>(
              this->data, [this](std::string_view line) { log.emplace_back(line); })) {}
    TempDir dir;
    fs::path data;
    std::vector<std::string> log;
    // Declared last so that it is destroyed first, while the folder and the log it uses still
    // exist.
    std::unique_ptr<ProgressKeeper> keeper;
};

TEST(ProgressKeeper, WritesTakesOffTheCallersThreadInTheOrderTheyCame) {
    Keeper k;
    ASSERT_TRUE(k.keeper->Usable());
    EXPECT_FALSE(k.keeper->TakeNotice());
    for (int i = 0; i < 20; ++i) k.keeper->Keep(Take(1, static_cast<float>(i), i));
    k.keeper->Keep(Take(2, 75));
    k.keeper->Flush();
    EXPECT_EQ(k.keeper->Written(), 21u);
    // History puts the newest first, so of the scores 0 to 19 the first three are 19, 18 and 17.
    // The take of sentence 2 shows up in the day's total of 21.
    const auto history = k.keeper->Store().History(KeyOf(1), 3);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_FLOAT_EQ(history[0].score, 19);
    EXPECT_FLOAT_EQ(history[2].score, 17);
    EXPECT_EQ(k.keeper->Store().Summary(20270104).takes, 21);
}

TEST(ProgressKeeper, TakesStillWaitingAreWrittenBeforeTheKeeperGoes) {
    Keeper k;
    for (int i = 0; i < 50; ++i) k.keeper->Keep(Take(i, 60));
    // No Flush comes first, so the destructor itself has to finish the queue. A second store on
    // the same folder then shows what reached the disk.
    k.keeper.reset();
    ProgressStore again(k.data, nullptr);
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.Summary(20270104).takes, 50);
}

TEST(ProgressKeeper, ClearingDeletesWhatWasWaitingTooAndCountsTheClearing) {
    Keeper k;
    for (int i = 0; i < 10; ++i) k.keeper->Keep(Take(i, 60));
    // Without a Flush some takes may be written and others still queued; neither kind may be left
    // afterwards.
    ASSERT_TRUE(k.keeper->Clear());
    EXPECT_EQ(k.keeper->Clears(), 1u);
    EXPECT_EQ(k.keeper->Store().Summary(20270104).takes, 0);
    // The writer starts again for the next take.
    k.keeper->Keep(Take(1, 90));
    k.keeper->Flush();
    EXPECT_EQ(k.keeper->Store().History(KeyOf(1)).size(), 1u);
}

// What the learner is told, once, about a store that cannot be used as it is.
TEST(ProgressKeeper, AStoreThatCannotBeUsedIsSaidOnceAndPracticeGoesOn) {
    // The function prepares the data folder before a keeper opens it; usable tells whether takes
    // can be kept after that.
    struct Case {
        const char* what;
        std::function<void(const fs::path& data)> spoil;
        const char* notice;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"damaged",
         [](const fs::path& data) {
             fs::create_directories(data);
             std::ofstream(data / ProgressStore::FileName) << "no database at all";
         },
         "練習紀錄損毀，已重新開始記錄", true},
        {"from a newer version", [](const fs::path& data) { testing::StoreOfVersion(data, 7); },
         "練習紀錄來自較新版本的程式，這次的練習不會保存", false},
        {"in a folder that is a file",
         [](const fs::path& data) {
             // Just the parent is created. A plain file then takes the folder's own name, so the
             // folder cannot be made.
             fs::create_directories(data.parent_path());
             std::ofstream(data) << "a file where the folder should be";
         },
         "無法儲存練習紀錄", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path data = dir.Path() / "data";
        c.spoil(data);
        ProgressKeeper keeper(data, nullptr);
        EXPECT_EQ(keeper.Usable(), c.usable) << c.what;
        EXPECT_EQ(keeper.TakeNotice(), c.notice) << c.what;
        EXPECT_FALSE(keeper.TakeNotice()) << c.what << ": said twice";
        // Keep and Flush have to return normally even without a usable store; the take is then
        // dropped with no further notice.
        keeper.Keep(Take(1, 80));
        keeper.Flush();
        EXPECT_EQ(keeper.Store().History(KeyOf(1)).size(), c.usable ? 1u : 0u) << c.what;
        EXPECT_FALSE(keeper.TakeNotice()) << c.what;
    }
}

TEST(ProgressKeeper, AWriteThatFailsIsSaidOnceWithItsCauseInTheLog) {
    Keeper k;
    sqlite3* other = nullptr;
    // A second connection adds a trigger that aborts inserts into takes, so the store opens well
    // and fails later, at the write. It is closed again before the first Keep.
    ASSERT_EQ(sqlite3_open((k.data / ProgressStore::FileName).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER full BEFORE INSERT ON takes BEGIN SELECT RAISE(ABORT, 'disk is "
                           "full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    k.keeper->Keep(Take(1, 80));
    k.keeper->Keep(Take(2, 80));
    k.keeper->Flush();
    EXPECT_EQ(k.keeper->Written(), 0u);
    EXPECT_EQ(k.keeper->TakeNotice(), "無法儲存練習紀錄");
    // A failure after the notice was taken must not raise it again.
    k.keeper->Keep(Take(3, 80));
    k.keeper->Flush();
    EXPECT_FALSE(k.keeper->TakeNotice()) << "the learner was told twice";
    bool cause = false;
    for (const auto& line : k.log) cause = cause || line.find("disk is full") != std::string::npos;
    EXPECT_TRUE(cause);
}

TEST(ProgressKeeper, OneKeeperServesTheEngineAcrossScenes) {
    testing::TestEngine t;
    ProgressKeeper& first = ProgressKeeper::Of(*t);
    t->RegisterScene("A", [](Engine&, Element&) {});
    t->LoadScene("A");
    t.Step();
    // The same address after a scene change shows that the keeper belongs to the engine and not to
    // a scene.
    EXPECT_EQ(&ProgressKeeper::Of(*t), &first);
    EXPECT_EQ(first.Store().Path(), t->Files().DataDir() / ProgressStore::FileName);
}

TEST(ProgressKeeper, TheLocalMomentIsTheDevicesClock) {
    testing::TestEngine t;
    t->SetFixedLocalTime(testing::LocalTimeOf(2026, 12, 31, 23, 59, 30));
    const LocalMoment now = LocalNow(*t);
    // The day key is year, month and day as one number: 2026 * 10000 + 12 * 100 + 31.
    EXPECT_EQ(now.DayKey(), 20261231);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.minute, 59);
    EXPECT_EQ(now.second, 30);
    EXPECT_EQ(LocalTodayKey(*t), 20261231);
}

}  // namespace
}  // namespace quillora
