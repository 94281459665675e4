// Tokens: made from real randomness, kept only as hashes, found by their hash, and the demo
// token made once; on both storage back ends.
#include "services/learner_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "services/data_dir.hpp"
#include "services/database.hpp"
#include "services/media_cache.hpp"
#include "services/service_server.hpp"
#include "tests/services/service_fixture.hpp"
#include "tests/services/store_backends.hpp"

namespace quillora::services::testing {
namespace {

// Reads the file as raw bytes, so that token hashes, which are binary, can be searched for. A file
// that can't be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class LearnerStoreTest : public StoreTest {
protected:
    // The base class opens the database first. When it leaves db_ null, store_ stays null too
    // instead of being built on nothing.
    void SetUp() override {
        StoreTest::SetUp();
        if (db_) store_ = std::make_unique<LearnerStore>(*db_);
    }
    void TearDown() override {
        // The store goes before the base class tears down, because it was built on the database
        // held there.
        store_.reset();
        StoreTest::TearDown();
    }
    // A lesson service (without the scorer) on the test's database and data folder.
    ServerOptions ServiceOnThisStore() const {
        // The service gets the same folder and database URL as the test, so tokens added through
        // store_ or the command line are valid for it, and revoking them takes effect there.
        ServerOptions options;
        options.dataDir = dir_;
        options.databaseUrl = url_;
        options.withScorer = false;
        return options;
    }
    std::unique_ptr<LearnerStore> store_;
};
QUILLORA_ON_BOTH_BACKENDS(LearnerStoreTest);

TEST_P(LearnerStoreTest, TokensAreFoundButNeverStoredInPlain) {
    std::string error;
    const auto ann = store_->AddToken("ann", &error);
    const auto ann2 = store_->AddToken("ann", &error);
    const auto bob = store_->AddToken("bob", &error);
    ASSERT_TRUE(ann && ann2 && bob) << error;
    // AddToken finds the learner by name before it makes a token: both calls for "ann" share one
    // learner id, and the first token goes on working beside the second.
    EXPECT_EQ(ann->learner.id, ann2->learner.id) << "a second token for the same learner";
    EXPECT_NE(ann->learner.id, bob->learner.id);
    EXPECT_EQ(store_->FindByToken(ann->token)->name, "ann");
    EXPECT_EQ(store_->FindByToken(ann2->token)->name, "ann");
    EXPECT_EQ(store_->FindByToken(bob->token)->name, "bob");
    EXPECT_FALSE(store_->FindByToken(""));
    // Leaving out just the first character must already fail, as a lookup goes by the hash of the
    // whole token.
    EXPECT_FALSE(store_->FindByToken(ann->token.substr(1)));
    // The hex form of the stored hash is not itself a token. If it were accepted, reading the
    // tokens table would be enough to sign in.
    EXPECT_FALSE(store_->FindByToken(HexOf(Sha256(ann->token))));
    // CheckToken keeps two answers apart: status tells whether the database could be asked,
    // learner whether the token belongs to anyone. A caller must look at status before it treats
    // an empty learner as a refusal.
    const auto unknown = store_->CheckToken("not-a-token");
    EXPECT_EQ(unknown.status, DbStatus::Ok) << "an unknown token is a verdict, not a failure";
    EXPECT_FALSE(unknown.learner);

    // What the tokens table holds is the hashes, nothing else of the tokens.
    const auto rows = Db().Run("SELECT token_hash, created_at FROM tokens ORDER BY id");
    ASSERT_TRUE(rows.Ok()) << rows.error;
    ASSERT_EQ(rows.rows.size(), 3u);
    // Rows come in insertion order, so row 0 is the first token for ann, row 1 her second and row
    // 2 the one for bob. The column holds the raw digest, not its hex form.
    EXPECT_EQ(rows.rows[0].Bytes(0), Sha256(ann->token));
    EXPECT_EQ(rows.rows[2].Bytes(0), Sha256(bob->token));
    if (GetParam() == Backend::Sqlite) {
        // Neither the plain token nor its hex form is anywhere in the database files.
        ASSERT_TRUE(Db().Execute("PRAGMA wal_checkpoint(TRUNCATE)").Ok());
        // The checkpoint above has moved the write-ahead log into the main file, so the search
        // below sees the rows where they finally rest. Going through the whole folder covers any
        // side files as well.
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const auto bytes = FileBytes(entry.path());
            for (const auto& token : {ann->token, ann2->token, bob->token}) {
                EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
                EXPECT_EQ(bytes.find(HexOf(Sha256(token))), std::string::npos) << entry.path();
            }
        }
        // The counterpart to the searches above: the raw hash must be found in the main file.
        // Without this, they would also pass if the files were empty or the rows had not been
        // written yet.
        EXPECT_NE(FileBytes(dir_ / "store.sqlite3").find(Sha256(bob->token)), std::string::npos);
    }
}

TEST_P(LearnerStoreTest, EachOfManyLearnersIsFoundByTheirOwnToken) {
    std::vector<NewToken> tokens;
    std::string error;
    for (int i = 0; i < 300; ++i) {
        auto created = store_->AddToken("learner-" + std::to_string(i), &error);
        ASSERT_TRUE(created) << error;
        tokens.push_back(*created);
    }
    // The lookups start only after all 300 tokens are in, so each one has to be picked out from
    // among the others rather than being the latest row.
    for (const auto& token : tokens) {
        const auto found = store_->FindByToken(token.token);
        ASSERT_TRUE(found) << token.learner.name;
        EXPECT_EQ(found->id, token.learner.id);
        EXPECT_EQ(found->name, token.learner.name);
    }
}

TEST_P(LearnerStoreTest, DemoTokenIsMadeOnceAndKeptPrivate) {
    std::string error;
    // EnsureDemoToken returns a token only when it makes one. The first call on an empty store
    // does so, writes it to the file and adds it for the learner "demo".
    const auto first = EnsureDemoToken(dir_, *store_, &error);
    ASSERT_TRUE(first) << error;
    const auto file = dir_ / "demo-token";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. What is left must be exactly 0600: read and
    // write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(ReadTextFile(file), *first + "\n");
    EXPECT_EQ(store_->FindByToken(*first)->name, "demo");

    EXPECT_FALSE(EnsureDemoToken(dir_, *store_, &error)) << "kept, not made again";
    // An empty result has two meanings, told apart by the error text: empty when the token in the
    // file still works, set when something failed.
    EXPECT_TRUE(error.empty()) << error;

    // A file whose token no longer works (another database) is replaced.
    ASSERT_TRUE(WritePrivateFile(file, "stale\n", &error));
    // "stale" is in the file but unknown to the store, so the mere presence of the file is not
    // enough: its token has to be found in the database, or a new one is made and written over it.
    const auto replaced = EnsureDemoToken(dir_, *store_, &error);
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, *first);
    EXPECT_EQ(ReadTextFile(file), *replaced + "\n");
}

TEST_P(LearnerStoreTest, TheTokenCommandPrintsATokenTheServiceAccepts) {
    db_.reset();  // the command and the service open the database themselves
    // 2>&1 joins the error stream to the output, so a stray warning would show up in the exact
    // comparison below, and a failure prints its reason in the test log.
    const std::string command = std::string(QUILLORA_SERVICES_EXE) + " token add mei --data '" +
                                dir_.string() + "' --database '" + url_ + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the program and returns its wait status, which is 0 only for a normal exit
    // with code 0.
    ASSERT_EQ(::pclose(pipe), 0) << output;
    ASSERT_FALSE(output.empty());
    const std::string token = output.substr(0, output.find('\n'));
    EXPECT_EQ(output, token + "\n") << "the token and nothing else";

    RunningService service(ServiceOnThisStore());
    ASSERT_TRUE(service.Started());
    auto client = service.Client();
    const auto res = client.Get("/SarvettoAPI/api/Lesson/L101", service.AuthHeaders(token));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// The operator's token commands through the program itself: list shows ids and learners (never a
// token), revoke by id or by learner, and a revoked token is refused by a running service at once.
TEST_P(LearnerStoreTest, TokensAreListedAndRevokedByTheCommand) {
    db_.reset();
    // Runs the program with the test's folder and database appended and returns both output
    // streams as one text. The wait status goes to `status` when asked for; if the pipe can't be
    // opened it is -1 and the output is empty.
    const auto run = [&](const std::string& args, int* status = nullptr) {
        const std::string command = std::string(QUILLORA_SERVICES_EXE) + " " + args + " --data '" +
                                    dir_.string() + "' --database '" + url_ + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        const int code = pipe ? ::pclose(pipe) : -1;
        if (status) *status = code;
        return output;
    };
    // Takes the first line without its newline. With no newline, find gives npos and substr
    // returns the whole text.
    const auto line = [](const std::string& output) { return output.substr(0, output.find('\n')); };
    const std::string mei1 = line(run("token add mei"));
    const std::string mei2 = line(run("token add mei"));
    const std::string bo = line(run("token add bo"));
    const std::string listed = run("token list");
    for (const auto* token : {&mei1, &mei2, &bo}) EXPECT_EQ(listed.find(*token), std::string::npos) << listed;
    // A row is id, learner and UTC time, separated by tabs. regex_match needs the whole line to
    // fit, so a row with an extra column would not be counted and the check for three ids would
    // fail.
    const std::regex row(R"((\d+)\t(mei|bo)\t\d{4}-\d\d-\d\dT[0-9:.]+Z)");
    std::vector<std::string> ids;
    std::istringstream rows(listed);
    for (std::string text; std::getline(rows, text);) {
        std::smatch m;
        if (std::regex_match(text, m, row)) ids.push_back(m[1]);
    }
    ASSERT_EQ(ids.size(), 3u) << listed;

    // The service keeps running while the commands below change the tokens from other processes.
    // It must therefore notice a revocation made outside itself, without a restart.
    RunningService service(ServiceOnThisStore());
    ASSERT_TRUE(service.Started());
    auto client = service.Client();
    // Uses an ordinary lesson request as the probe: 200 means the token is accepted, 401 that it
    // is refused.
    const auto status = [&](const std::string& token) {
        return client.Get("/SarvettoAPI/api/Lesson/L101", service.AuthHeaders(token))->status;
    };
    EXPECT_EQ(status(mei1), 200);
    int code = 0;
    // Relies on the list starting with the oldest token: ids[0] has to be the id of mei1 for the
    // 401 below to hold.
    EXPECT_NE(run("token revoke " + ids[0], &code).find("revoked 1 token"), std::string::npos);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status(mei1), 401) << "refused from the next request on";
    EXPECT_EQ(status(mei2), 200);
    // Revoking by learner takes all tokens that learner still has. The first one for mei is
    // already gone, so the count is 1, not 2.
    EXPECT_NE(run("token revoke --learner mei").find("revoked 1 token"), std::string::npos);
    EXPECT_EQ(status(mei2), 401);
    EXPECT_EQ(status(bo), 200);
    // Revoking an id a second time is an error, reported through the exit code, so a script can
    // notice a mistyped id.
    run("token revoke " + ids[0], &code);
    EXPECT_NE(code, 0) << "no such token";
}

TEST(SqliteStore, RunsInWalMode) {
    const auto dir = MakeTempDir();
    std::string error;
    auto db = Database::Open(Database::SqliteUrl(dir / "db.sqlite3"), &error);
    ASSERT_TRUE(db) << error;
    const auto mode = db->Run("PRAGMA journal_mode");
    ASSERT_TRUE(mode.Ok() && !mode.rows.empty()) << mode.error;
    EXPECT_EQ(mode.rows[0].Text(0), "wal");
    // The database is closed before its folder is removed, so no open handle is left on deleted
    // files.
    db.reset();
    std::filesystem::remove_all(dir);
}

TEST(Tokens, AreLongRandomAndSafeInADeepLink) {
    std::set<std::string> seen;
    // These characters need no percent-encoding in a URL, and regex_match checks the whole token,
    // so its length is fixed at 43 as well.
    const std::regex alphabet("[A-Za-z0-9_-]{43}");
    for (int i = 0; i < 200; ++i) {
        const auto token = GenerateToken();
        EXPECT_TRUE(std::regex_match(token, alphabet)) << token;
        seen.insert(token);
    }
    // The set drops duplicates, so a size of 200 means that no two tokens were the same.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Tokens, ConstantTimeEqualsComparesWholeValues) {
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
    // The explicit length keeps the zero byte and what follows it. A comparison that stopped at
    // the zero, as for C strings, would see "a" twice and call them equal.
    EXPECT_FALSE(ConstantTimeEquals(std::string("a\0c", 3), std::string("a\0d", 3)));
    // The published SHA-256 test vector for "abc". It also pins HexOf to lower case with no
    // separators.
    EXPECT_EQ(HexOf(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quillora::services::testing
