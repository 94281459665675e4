// The storage layer itself on both back ends: versioned migrations, values kept exactly,
// constraints reported as such, and many threads at once on one pool.
#include "services/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <thread>

#include "services/learner_store.hpp"
#include "services/record_store.hpp"
#include "tests/services/service_fixture.hpp"
#include "tests/services/store_backends.hpp"

namespace quillora::services::testing {
namespace {

using DatabaseTest = StoreTest;
QUILLORA_ON_BOTH_BACKENDS(DatabaseTest);

TEST_P(DatabaseTest, MigratesOnceToTheNewestVersion) {
    const auto latest = Migrations().back().version;
    EXPECT_EQ(Db().SchemaVersion(), latest);
    db_.reset();
    std::string error;
    db_ = Database::Open(url_, &error);
    ASSERT_TRUE(db_) << error;
    EXPECT_EQ(Db().SchemaVersion(), latest);
    const auto steps = Db().Run("SELECT version FROM schema_migrations ORDER BY version");
    ASSERT_TRUE(steps.Ok()) << steps.error;
    ASSERT_EQ(steps.rows.size(), Migrations().size()) << "each step noted once";
    for (std::size_t i = 0; i < steps.rows.size(); ++i)
        EXPECT_EQ(steps.rows[i].Int(0), Migrations()[i].version);
}

TEST_P(DatabaseTest, ADatabaseNewerThanTheBuildIsRefused) {
    ASSERT_TRUE(Db().Run("INSERT INTO schema_migrations(version, description, applied_at) VALUES($1, $2, $3)",
                         {std::int64_t{999}, std::string("from the future"), std::string("2030-01-01")})
                    .Ok());
    db_.reset();
    std::string error;
    EXPECT_FALSE(Database::Open(url_, &error));
    EXPECT_NE(error.find("newer than this build"), std::string::npos) << error;
}

TEST_P(DatabaseTest, ANewerSchemaWhoseNewerStepsAreAllAdditiveIsUsed) {
    // As a newer build would leave it: a step this one does not know, marked additive.
    ASSERT_TRUE(Db().Execute("ALTER TABLE records ADD COLUMN device TEXT").Ok());
    ASSERT_TRUE(
        Db().Run("INSERT INTO schema_migrations(version, description, applied_at, additive) "
                 "VALUES($1, $2, $3, 1)",
                 {std::int64_t{900}, std::string("the device of a record"), std::string("2030-01-01")})
            .Ok());
    db_.reset();
    std::string error;
    db_ = Database::Open(url_, &error);
    ASSERT_TRUE(db_) << "an older replica comes back during a rolling upgrade: " << error;
    EXPECT_EQ(Db().SchemaVersion(), 900);
    LearnerStore learners(Db());
    const auto ann = learners.AddToken("ann", &error);
    ASSERT_TRUE(ann) << error;
    RecordStore records(Db());
    StoredRecord record;
    record.learnerId = ann->learner.id;
    record.moduleId = "M101";
    record.sentenceNo = 1;
    record.text = "Hi";
    EXPECT_TRUE(records.Add(record).record) << "and works on it";

    // One breaking step among them and it refuses, naming the step.
    ASSERT_TRUE(
        Db().Run("INSERT INTO schema_migrations(version, description, applied_at, additive) "
                 "VALUES($1, $2, $3, 0)",
                 {std::int64_t{901}, std::string("records split by month"), std::string("2030-02-01")})
            .Ok());
    db_.reset();
    EXPECT_FALSE(Database::Open(url_, &error));
    EXPECT_NE(error.find("901 (records split by month) is not additive"), std::string::npos) << error;
}

TEST_P(DatabaseTest, StepsSayWhetherTheyAreAdditive) {
    const auto rows = Db().Run("SELECT version, additive FROM schema_migrations ORDER BY version");
    ASSERT_TRUE(rows.Ok()) << rows.error;
    ASSERT_EQ(rows.rows.size(), Migrations().size());
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        EXPECT_EQ(rows.rows[i].Int(1) != 0, Migrations()[i].additive) << Migrations()[i].version;
    }
}

TEST_P(DatabaseTest, ValuesComeBackExactly) {
    const Migration table{0, "", "CREATE TABLE kept (n {bigint}, r {real}, t TEXT, b {bytes})"};
    ASSERT_TRUE(Db().Execute(MigrationSql(table, Db().Kind())).Ok());
    const std::string bytes("\0\x01\xff\x7f", 4);
    const std::string text = "I\u2019d say \"na\u00efve\" \u65b0\u9130\u5c45";
    const struct {
        std::int64_t n;
        double r;
    } cases[] = {{std::numeric_limits<std::int64_t>::max(), 0.1},
                 {std::numeric_limits<std::int64_t>::min(), -3.5},
                 {0, 1e300},
                 {-1, -1e-300}};
    for (const auto& c : cases) {
        ASSERT_TRUE(
            Db().Run("INSERT INTO kept(n, r, t, b) VALUES($1, $2, $3, $4)", {c.n, c.r, text, DbBytes{bytes}})
                .Ok());
    }
    ASSERT_TRUE(Db().Run("INSERT INTO kept(n, r, t, b) VALUES($1, $2, $3, $4)",
                         {DbValue{}, DbValue{}, DbValue{}, DbValue{}})
                    .Ok())
        << "all null";
    const auto rows = Db().Run("SELECT n, r, t, b FROM kept");
    ASSERT_TRUE(rows.Ok()) << rows.error;
    ASSERT_EQ(rows.rows.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.rows[i].Int(0), cases[i].n);
        EXPECT_EQ(rows.rows[i].Double(1), cases[i].r);
        EXPECT_EQ(rows.rows[i].Text(2), text);
        EXPECT_EQ(rows.rows[i].Bytes(3), bytes);
    }
    for (std::size_t c = 0; c < 4; ++c) EXPECT_TRUE(rows.rows[4].IsNull(c));
}

TEST_P(DatabaseTest, AUniquenessRefusalIsAConflictAndAFaultIsAFailure) {
    const auto now = std::string("2024-05-01T00:00:00.000Z");
    ASSERT_TRUE(
        Db().Run("INSERT INTO learners(name, created_at) VALUES($1, $2)", {std::string("ann"), now}).Ok());
    const auto again =
        Db().Run("INSERT INTO learners(name, created_at) VALUES($1, $2)", {std::string("ann"), now});
    EXPECT_EQ(again.status, DbStatus::Conflict) << again.error;
    const auto wrong = Db().Run("SELECT no_such_column FROM learners");
    EXPECT_EQ(wrong.status, DbStatus::Failed);
    EXPECT_FALSE(wrong.error.empty());
    // A failed transaction leaves nothing behind, and the connection goes on working.
    const auto rolledBack = Db().Transaction([&](DbSession& session) -> DbResult {
        auto first =
            session.Run("INSERT INTO learners(name, created_at) VALUES($1, $2)", {std::string("bob"), now});
        if (!first.Ok()) return first;
        return session.Run("INSERT INTO learners(name, created_at) VALUES($1, $2)",
                           {std::string("ann"), now});
    });
    EXPECT_EQ(rolledBack.status, DbStatus::Conflict);
    const auto names = Db().Run("SELECT name FROM learners ORDER BY name");
    ASSERT_TRUE(names.Ok());
    ASSERT_EQ(names.rows.size(), 1u);
    EXPECT_EQ(names.rows[0].Text(0), "ann");
}

TEST_P(DatabaseTest, ManyThreadsReadAndWriteAtOnce) {
    LearnerStore learners(Db());
    RecordStore records(Db());
    std::string error;
    const auto ann = learners.AddToken("ann", &error);
    ASSERT_TRUE(ann) << error;
    constexpr int kThreads = 24;
    constexpr int kEach = 20;
    std::atomic<int> found{0}, stored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (learners.FindByToken(ann->token)) ++found;
                StoredRecord record;
                record.learnerId = ann->learner.id;
                record.moduleId = "M101";
                record.sentenceNo = 1;
                record.scorerId = "s-" + std::to_string(t) + "-" + std::to_string(i);
                record.score = i;
                if (records.Add(record).status == DbStatus::Ok) ++stored;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(found, kThreads * kEach);
    EXPECT_EQ(stored, kThreads * kEach);
    const auto count = Db().Run("SELECT COUNT(*) FROM records");
    ASSERT_TRUE(count.Ok());
    EXPECT_EQ(count.rows[0].Int(0), kThreads * kEach);
}

// A file written by the service before schema versions: its records stay, duplicates of one
// scoring included, and the new rules apply to what comes after.
TEST(SqliteMigration, AFileFromBeforeVersionsIsAdopted) {
    const auto dir = MakeTempDir();
    const auto file = dir / "old.sqlite3";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    const char* old =
        "CREATE TABLE learners (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL);"
        "CREATE TABLE tokens (id INTEGER PRIMARY KEY, learner_id INTEGER NOT NULL REFERENCES learners(id),"
        "  token_hash BLOB NOT NULL UNIQUE, created_at TEXT NOT NULL);"
        "CREATE TABLE records (id INTEGER PRIMARY KEY, learner_id INTEGER NOT NULL REFERENCES learners(id),"
        "  module_id TEXT NOT NULL, sentence_no INTEGER NOT NULL, scorer_id TEXT, text TEXT NOT NULL,"
        "  score REAL NOT NULL, word_scores TEXT, received_at TEXT NOT NULL);"
        "CREATE INDEX records_by_learner ON records(learner_id, id);"
        "INSERT INTO learners VALUES (1, 'ann', 't');"
        "INSERT INTO records VALUES (1, 1, 'M101', 1, 'dup', 'Hi', 70, NULL, 't');"
        "INSERT INTO records VALUES (2, 1, 'M101', 1, 'dup', 'Hi', 70, NULL, 't');";
    ASSERT_EQ(sqlite3_exec(raw, old, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    std::string error;
    auto db = Database::Open(Database::SqliteUrl(file), &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->SchemaVersion(), Migrations().back().version);
    RecordStore records(*db);
    EXPECT_EQ(records.List(1).records.size(), 2u);
    StoredRecord again;
    again.learnerId = 1;
    again.moduleId = "M101";
    again.sentenceNo = 1;
    again.scorerId = "dup";
    again.text = "Hi";
    again.score = 70;
    const auto first = records.Add(again);
    ASSERT_EQ(first.status, DbStatus::Ok) << first.error;
    const auto second = records.Add(again);
    ASSERT_EQ(second.status, DbStatus::Ok) << second.error;
    EXPECT_TRUE(second.repeated);
    EXPECT_EQ(second.record->id, first.record->id);
    EXPECT_EQ(records.List(1).records.size(), 3u);
    db.reset();
    std::filesystem::remove_all(dir);
}

TEST(DatabaseUrl, UnknownKindsAreRefusedWithoutRepeatingTheUrl) {
    std::string error;
    EXPECT_FALSE(Database::Open("mysql://user:secret@host/db", &error));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_FALSE(Database::Open("sqlite:", &error));
    error.clear();
    EXPECT_FALSE(Database::Open("postgresql://user:secret@127.0.0.1:1/db?connect_timeout=2", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillora::services::testing
