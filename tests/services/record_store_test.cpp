// Learning records in the store, on both back ends: one record per scoring however often it
// is posted, and pages of a learner's records, newest first.
#include "services/record_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "services/learner_store.hpp"
#include "tests/services/store_backends.hpp"

namespace quillora::services::testing {
namespace {

// Gives each test a fresh pair of stores over the base class's database and two learners, so that
// rules kept per learner can be told from rules for the whole table.
class RecordStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Without a database both stores stay null; the resets in TearDown accept that.
        if (!db_) return;
        learners_ = std::make_unique<LearnerStore>(*db_);
        records_ = std::make_unique<RecordStore>(*db_);
        std::string error;
        const auto ann = learners_->AddToken("ann", &error);
        const auto bob = learners_->AddToken("bob", &error);
        ASSERT_TRUE(ann && bob) << error;
        ann_ = ann->learner.id;
        bob_ = bob->learner.id;
    }
    void TearDown() override {
        // Both stores were built on *db_, so they go before the base class tears down its part.
        records_.reset();
        learners_.reset();
        StoreTest::TearDown();
    }
    // Equal arguments give equal records, which lets a test post the same scoring twice; changing
    // only the score makes a different record under the same scoring id.
    StoredRecord Record(std::int64_t learner, std::optional<std::string> scorerId, double score = 70) {
        StoredRecord record;
        record.learnerId = learner;
        record.moduleId = "M101";
        record.sentenceNo = 3;
        record.scorerId = std::move(scorerId);
        record.text = "Hi! I\u2019m \"Emma\".";
        record.score = score;
        // 0.1 has no exact binary form, so comparing it with EXPECT_EQ later shows whether a
        // double comes back bit for bit or was rounded on the way.
        record.wordScores = std::vector<double>{80, 0.1, 72.5};
        return record;
    }
    // Counts the rows of all learners, past RecordStore itself. A failed query gives 0, which
    // fails the callers, as they expect at least one row.
    std::size_t Count() {
        const auto rows = Db().Run("SELECT COUNT(*) FROM records");
        return rows.Ok() ? static_cast<std::size_t>(rows.rows[0].Int(0)) : 0;
    }
    std::unique_ptr<LearnerStore> learners_;
    std::unique_ptr<RecordStore> records_;
    std::int64_t ann_ = 0, bob_ = 0;
};
QUILLORA_ON_BOTH_BACKENDS(RecordStoreTest);

TEST_P(RecordStoreTest, ARecordComesBackAsStored) {
    auto record = Record(ann_, "ers-1");
    record.score = 0.1;
    const auto stored = records_->Add(record);
    ASSERT_EQ(stored.status, DbStatus::Ok) << stored.error;
    EXPECT_FALSE(stored.repeated);
    const auto page = records_->List(ann_);
    ASSERT_EQ(page.records.size(), 1u);
    const auto& back = page.records[0];
    EXPECT_EQ(back.id, stored.record->id);
    EXPECT_EQ(back.moduleId, "M101");
    EXPECT_EQ(back.sentenceNo, 3);
    EXPECT_EQ(back.scorerId, "ers-1");
    EXPECT_EQ(back.text, record.text);
    EXPECT_EQ(back.score, 0.1);
    EXPECT_EQ(back.wordScores, record.wordScores);
    EXPECT_EQ(back.receivedAt, stored.record->receivedAt);

    // The optional fields must come back absent, not as an empty string or an empty list.
    auto bare = Record(ann_, std::nullopt);
    bare.wordScores.reset();
    ASSERT_EQ(records_->Add(bare).status, DbStatus::Ok);
    const auto both = records_->List(ann_);
    ASSERT_EQ(both.records.size(), 2u);
    // Index 0 is the bare record, because the list starts with the newest.
    EXPECT_FALSE(both.records[0].scorerId);
    EXPECT_FALSE(both.records[0].wordScores);
}

TEST_P(RecordStoreTest, TheSameScoringPostedAgainIsStoredOnce) {
    const auto first = records_->Add(Record(ann_, "ers-1"));
    const auto again = records_->Add(Record(ann_, "ers-1"));
    ASSERT_EQ(first.status, DbStatus::Ok) << first.error;
    ASSERT_EQ(again.status, DbStatus::Ok) << again.error;
    EXPECT_TRUE(again.repeated);
    // A repeat answers with the record of the first post, its id and time included, so a client
    // that retries sees the same result.
    EXPECT_EQ(again.record->id, first.record->id);
    EXPECT_EQ(again.record->receivedAt, first.record->receivedAt);
    EXPECT_EQ(Count(), 1u);

    // Another record under the same scoring is refused, and changes nothing.
    const auto other = records_->Add(Record(ann_, "ers-1", 99));
    EXPECT_EQ(other.status, DbStatus::Conflict);
    // Still the score of the first post: the refused 99 did not overwrite it.
    EXPECT_EQ(records_->List(ann_).records.at(0).score, 70);
    // The key is per learner; records without a scoring id are each their own.
    EXPECT_EQ(records_->Add(Record(bob_, "ers-1")).status, DbStatus::Ok);
    EXPECT_EQ(records_->Add(Record(ann_, std::nullopt)).status, DbStatus::Ok);
    EXPECT_EQ(records_->Add(Record(ann_, std::nullopt)).status, DbStatus::Ok);
    // Four rows: ers-1 for ann, ers-1 for bob, and two of ann's without a scoring id. The repeat
    // and the conflict added none.
    EXPECT_EQ(Count(), 4u);
}

TEST_P(RecordStoreTest, ConcurrentPostsOfOneScoringStoreOneRecord) {
    constexpr int kThreads = 16;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector never reallocates under them. The results are read only after the joins.
    std::vector<RecordWrite> writes(kThreads);
    std::atomic<bool> go{false};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            writes[static_cast<std::size_t>(t)] = records_->Add(Record(ann_, "ers-race"));
        });
    }
    // Releases the waiting threads together, so that their posts overlap instead of running one
    // after another as the threads are created.
    go = true;
    for (auto& thread : threads) thread.join();
    std::set<std::int64_t> ids;
    int fresh = 0;
    for (const auto& write : writes) {
        ASSERT_EQ(write.status, DbStatus::Ok) << write.error;
        ids.insert(write.record->id);
        if (!write.repeated) ++fresh;
    }
    EXPECT_EQ(ids.size(), 1u);
    // Exactly one post may count as the insert; the other 15 must report a repeat of that same id,
    // not an error.
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(Count(), 1u);
}

TEST_P(RecordStoreTest, PagesGoNewestFirstWithoutGapsOrRepeats) {
    constexpr int kRecords = 250;
    for (int i = 0; i < kRecords; ++i) {
        // The score doubles as the sequence number, so the order of the pages can be read from the
        // scores alone.
        ASSERT_EQ(records_->Add(Record(ann_, "a-" + std::to_string(i), i)).status, DbStatus::Ok);
        // Puts 25 records of bob (i = 0, 10, up to 240) between ann's, so a page that ignored the
        // learner would show it.
        if (i % 10 == 0) {
            ASSERT_EQ(records_->Add(Record(bob_, "b-" + std::to_string(i))).status, DbStatus::Ok);
        }
    }
    std::vector<double> seen;
    std::optional<std::int64_t> before;
    std::vector<std::size_t> sizes;
    // Each page's nextBefore is handed to the next call, and its absence ends the loop. The cap of
    // 10 pages keeps a cursor that never ends from hanging the test.
    do {
        const auto page = records_->List(ann_, 100, before);
        ASSERT_EQ(page.status, DbStatus::Ok) << page.error;
        sizes.push_back(page.records.size());
        for (const auto& record : page.records) {
            EXPECT_EQ(record.learnerId, ann_);
            seen.push_back(record.score);
        }
        before = page.nextBefore;
    } while (before && sizes.size() < 10);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRecords));
    // Newest first means seen[0] is 249 and seen[249] is 0; a gap, a repeat or a swap at a page
    // border breaks the run.
    for (int i = 0; i < kRecords; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], kRecords - 1 - i);

    // An exact multiple ends without a further page; the size is bounded both ways.
    EXPECT_FALSE(records_->List(ann_, 250).nextBefore);
    // 249 of 250 leaves one older record, so a cursor must be given.
    EXPECT_TRUE(records_->List(ann_, 249).nextBefore);
    // A limit of 0 is raised to 1 instead of giving an empty page.
    EXPECT_EQ(records_->List(ann_, 0).records.size(), 1u);
    EXPECT_EQ(records_->List(ann_, 5000).records.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(records_->List(bob_, 1000).records.size(), 25u);
}

}  // namespace
}  // namespace quillora::services::testing
