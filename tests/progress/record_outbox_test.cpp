/*
 * Checks the queue that holds records until the server has taken them. Add stores a record, Due
 * lists those whose time has come, and Report says how a sending went: the record is then removed,
 * given a later time or held until another token arrives. Times are plain numbers of seconds
 * passed in by the caller, so the tests move the clock without waiting. The queue lives in a file,
 * and several tests open a second outbox on the same folder to see what lasts.
 */
#include "progress/record_outbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using Outcome = RecordOutbox::Outcome;
using testing::TempDir;

// A fixed jitter replaces chance, which makes the waits exact. The default lies just under 1 and
// gives almost the full wait; 0 gives half of it.
struct Outbox {
    explicit Outbox(double jitter = 0.999999)
        : box(
              dir.Path(), [this](std::string_view l) { log.emplace_back(l); }, [jitter] { return jitter; }) {
        EXPECT_TRUE(box.Open());
    }
    std::vector<std::int32_t> DueNos(double now) {
        std::vector<std::int32_t> nos;
        for (const auto& e : box.Due(now, 100)) nos.push_back(e.sentenceNo);
        return nos;
    }
    TempDir dir;
    std::vector<std::string> log;
    // Declared after dir and log because it uses both from its construction to its end.
    RecordOutbox box;
};

TEST(RecordOutbox, WhatEachReplyMeansForARecord) {
    struct Case {
        long status;
        bool transport;
        Outcome outcome;
    };
    // A failed transport has no status. Timeouts, too many requests and server errors are worth
    // another try, 401 and 403 wait for a token, and the other 4xx replies, 409 among them, are
    // final.
    for (const Case& c : {Case{200, false, Outcome::Stored}, Case{201, false, Outcome::Stored},
                          Case{0, true, Outcome::TryLater}, Case{503, false, Outcome::TryLater},
                          Case{502, false, Outcome::TryLater}, Case{429, false, Outcome::TryLater},
                          Case{408, false, Outcome::TryLater}, Case{401, false, Outcome::NeedsToken},
                          Case{403, false, Outcome::NeedsToken}, Case{400, false, Outcome::Refused},
                          Case{409, false, Outcome::Refused}, Case{404, false, Outcome::Refused}}) {
        EXPECT_EQ(RecordOutbox::OutcomeOf(c.status, c.transport), c.outcome) << c.status;
    }
}

TEST(RecordOutbox, AFailedRecordWaitsLongerEachTimeUpToFiveMinutesAndIsSentAgain) {
    Outbox o;
    const auto id = o.box.Add("m1", 7, R"({"id":"r1"})", 1000);
    ASSERT_TRUE(id);
    EXPECT_EQ(o.DueNos(1000), std::vector<std::int32_t>{7});
    double now = 1000;
    // With the jitter at its top the waits are 1, 2, 4, … s, never over 300.
    for (const double wait : {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0, 300.0, 300.0}) {
        o.box.Report(*id, Outcome::TryLater, now);
        // Not due just before the wait is over and due at its end. The wait doubles with each
        // failure; after 256 it would be 512, so the limit of 300 takes over and stays.
        EXPECT_TRUE(o.DueNos(now + wait - 0.01).empty()) << wait;
        // NextDue gives the seconds left from now, not a point in time.
        EXPECT_NEAR(*o.box.NextDue(now), wait, 0.01);
        now += wait;
        EXPECT_EQ(o.DueNos(now), std::vector<std::int32_t>{7}) << wait;
    }
    const auto entry = o.box.Due(now)[0];
    EXPECT_EQ(entry.body, R"({"id":"r1"})") << "the same record, with its request id, goes again";
    EXPECT_EQ(entry.attempts, 11);
    o.box.Report(*id, Outcome::Stored, now);
    EXPECT_EQ(o.box.Count(), 0u);
    EXPECT_FALSE(o.box.NextDue(now));

    // At the bottom of the jitter a wait is half as long.
    Outbox low(0);
    const auto other = low.box.Add("m1", 8, "{}", 0);
    low.box.Report(*other, Outcome::TryLater, 0);
    EXPECT_EQ(low.DueNos(0.5), std::vector<std::int32_t>{8});
}

TEST(RecordOutbox, RecordsWaitingForATokenGoOnceANewOneArrivesAndRefusedOnesAreDropped) {
    Outbox o;
    const auto a = o.box.Add("m1", 1, "{}", 0);
    const auto b = o.box.Add("m1", 2, "{}", 0);
    const auto c = o.box.Add("m1", 3, "{}", 0);
    o.box.Report(*a, Outcome::NeedsToken, 0);
    o.box.Report(*b, Outcome::Refused, 0, "HTTP 409");
    // Even long after, just record 3 is due: record 1 is held without a time of its own, and
    // record 2 was dropped at once with its reason logged. The count of 2 still includes the held
    // one.
    EXPECT_EQ(o.DueNos(10000), std::vector<std::int32_t>{3});
    EXPECT_EQ(o.box.Count(), 2u);
    ASSERT_FALSE(o.log.empty());
    EXPECT_NE(o.log.back().find("HTTP 409"), std::string::npos);
    o.box.Report(*c, Outcome::Stored, 0);
    EXPECT_TRUE(o.DueNos(10000).empty());
    o.box.TokenChanged(20000);
    EXPECT_EQ(o.DueNos(20000), std::vector<std::int32_t>{1});
}

TEST(RecordOutbox, RecordsOutliveTheAppAndAClockSetBackDoesNotStrandThem) {
    TempDir dir;
    {
        RecordOutbox box(dir.Path(), nullptr, [] { return 0.999; });
        ASSERT_TRUE(box.Open());
        const auto id = box.Add("m1", 4, R"({"id":"x"})", 5000);
        // Twelve failures at the same moment bring the wait to its limit, so the record is due
        // just before 5300. The block then closes this outbox, and the next one has to find both
        // record and time in the file.
        for (int i = 0; i < 12; ++i) box.Report(*id, Outcome::TryLater, 5000);
    }
    RecordOutbox again(dir.Path(), nullptr);
    ASSERT_TRUE(again.Open());
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_TRUE(again.Due(5001).empty());
    EXPECT_EQ(again.Due(5300).size(), 1u);
    // The clock went back a day: the record is due at once instead of in a day and 5 min.
    EXPECT_EQ(again.Due(5000 - 86400).size(), 1u);
    EXPECT_EQ(*again.OldestQueuedAt(), 5000);
}

TEST(RecordOutbox, ARecordWhoseFirstSendingIsUnderWayIsNotDueUntilItsTimeIsUp) {
    Outbox o;
    // The last argument keeps the record back for 40 s from 100, so it is due at 140 unless a
    // report comes first.
    const auto id = o.box.Add("m1", 3, "{}", 100, 40);
    EXPECT_TRUE(o.DueNos(139).empty()) << "its first sending may still answer";
    EXPECT_NEAR(*o.box.NextDue(100), 40, 1e-9);
    // The app stopped before the reply: the record goes again once that time is up.
    EXPECT_EQ(o.DueNos(140), std::vector<std::int32_t>{3});
    // The report replaces the 40 s by the wait of a first failure, about 1 s from 101.
    o.box.Report(*id, Outcome::TryLater, 101);
    EXPECT_EQ(o.DueNos(102), std::vector<std::int32_t>{3}) << "a reported failure waits its second only";
}

TEST(RecordOutbox, OnlyAnotherTokenLetsRecordsRefusedForTheirsGoAgainAlsoAfterARestart) {
    TempDir dir;
    {
        RecordOutbox box(dir.Path(), nullptr);
        ASSERT_TRUE(box.Open());
        // The token is noted before the record is refused, so the refusal belongs to this token.
        // Noting the same one again returns false and frees nothing.
        EXPECT_TRUE(box.NoteToken("launch1-1", 0));
        const auto id = box.Add("m1", 5, "{}", 0);
        box.Report(*id, Outcome::NeedsToken, 0);
        EXPECT_FALSE(box.NoteToken("launch1-1", 10)) << "the same token again";
        EXPECT_FALSE(box.NoteToken("", 10)) << "no token at all";
        EXPECT_TRUE(box.Due(10).empty());
    }
    RecordOutbox again(dir.Path(), nullptr);
    ASSERT_TRUE(again.Open());
    // This outbox was never told of the token itself; it knows it from the file.
    EXPECT_FALSE(again.NoteToken("launch1-1", 20));
    EXPECT_TRUE(again.Due(20).empty()) << "what it last saw is kept";
    EXPECT_TRUE(again.NoteToken("launch2-1", 30));
    ASSERT_EQ(again.Due(30).size(), 1u);
    EXPECT_EQ(again.Due(30)[0].sentenceNo, 5);
}

TEST(RecordOutbox, AtMostAThousandWaitAndTheOldestGoFirst) {
    Outbox o;
    for (int i = 0; i < RecordOutbox::MaxQueued + 5; ++i) ASSERT_TRUE(o.box.Add("m1", i, "{}", i));
    EXPECT_EQ(o.box.Count(), static_cast<std::size_t>(RecordOutbox::MaxQueued));
    // Records 0 to 4 made room for the last five, so number 5 is now the oldest, and with a limit
    // of one the oldest is what Due returns.
    EXPECT_EQ(o.box.Due(1e9, 1)[0].sentenceNo, 5);
    ASSERT_FALSE(o.log.empty());
    EXPECT_NE(o.log.back().find("dropped"), std::string::npos);
}

TEST(RecordOutbox, ADamagedQueueIsStartedAnew) {
    TempDir dir;
    { std::ofstream(dir.Path() / RecordOutbox::FileName) << "not a database at all, really"; }
    std::vector<std::string> log;
    RecordOutbox box(dir.Path(), [&log](std::string_view l) { log.emplace_back(l); });
    ASSERT_TRUE(box.Open());
    EXPECT_TRUE(box.Add("m1", 1, "{}", 0));
    ASSERT_FALSE(log.empty());
    // The damage is the first thing logged, and Open still succeeds with an empty queue that takes
    // new records.
    EXPECT_NE(log[0].find("damaged"), std::string::npos);
}

}  // namespace
}  // namespace quillora
