// Tokens: made from real randomness, kept only as hashes, and the demo token made once.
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

namespace quillora::services::testing {
namespace {

class LearnerStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir();
        std::string error;
        db_ = Database::Open(dir_ / "db.sqlite3", &error);
        ASSERT_TRUE(db_) << error;
        store_ = std::make_unique<LearnerStore>(*db_);
        ASSERT_TRUE(store_->CreateSchema(&error)) << error;
    }
    void TearDown() override {
        store_.reset();
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string FileBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::filesystem::path dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<LearnerStore> store_;
};

TEST_F(LearnerStoreTest, TokensAreFoundButNeverStoredInPlain) {
    std::string error;
    const auto ann = store_->AddToken("ann", &error);
    const auto ann2 = store_->AddToken("ann", &error);
    const auto bob = store_->AddToken("bob", &error);
    ASSERT_TRUE(ann && ann2 && bob) << error;
    EXPECT_EQ(ann->learner.id, ann2->learner.id) << "a second token for the same learner";
    EXPECT_NE(ann->learner.id, bob->learner.id);
    EXPECT_EQ(store_->FindByToken(ann->token)->name, "ann");
    EXPECT_EQ(store_->FindByToken(ann2->token)->name, "ann");
    EXPECT_EQ(store_->FindByToken(bob->token)->name, "bob");
    EXPECT_FALSE(store_->FindByToken(""));
    EXPECT_FALSE(store_->FindByToken(ann->token.substr(1)));
    EXPECT_FALSE(store_->FindByToken(HexOf(Sha256(ann->token))));

    // Neither the plain token nor its hex form is anywhere in the database files.
    db_->Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const auto bytes = FileBytes(entry.path());
        for (const auto& token : {ann->token, ann2->token, bob->token}) {
            EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
        }
    }
    // What is there is the hash.
    EXPECT_NE(FileBytes(dir_ / "db.sqlite3").find(Sha256(bob->token)), std::string::npos);
}

TEST_F(LearnerStoreTest, StoreRunsInWalMode) { EXPECT_EQ(db_->JournalMode(), "wal"); }

TEST(Tokens, AreLongRandomAndSafeInADeepLink) {
    std::set<std::string> seen;
    const std::regex alphabet("[A-Za-z0-9_-]{43}");
    for (int i = 0; i < 200; ++i) {
        const auto token = GenerateToken();
        EXPECT_TRUE(std::regex_match(token, alphabet)) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Tokens, ConstantTimeEqualsComparesWholeValues) {
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
    EXPECT_FALSE(ConstantTimeEquals(std::string("a\0c", 3), std::string("a\0d", 3)));
    EXPECT_EQ(HexOf(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(LearnerStoreTest, DemoTokenIsMadeOnceAndKeptPrivate) {
    std::string error;
    const auto first = EnsureDemoToken(dir_, *store_, &error);
    ASSERT_TRUE(first) << error;
    const auto file = dir_ / "demo-token";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_EQ(ReadTextFile(file), *first + "\n");
    EXPECT_EQ(store_->FindByToken(*first)->name, "demo");

    EXPECT_FALSE(EnsureDemoToken(dir_, *store_, &error)) << "kept, not made again";
    EXPECT_TRUE(error.empty()) << error;

    // A file whose token no longer works (another database) is replaced.
    ASSERT_TRUE(WritePrivateFile(file, "stale\n", &error));
    const auto replaced = EnsureDemoToken(dir_, *store_, &error);
    ASSERT_TRUE(replaced);
    EXPECT_NE(*replaced, *first);
    EXPECT_EQ(ReadTextFile(file), *replaced + "\n");
}

TEST(TokenCommand, PrintsATokenTheServiceAccepts) {
    const auto dir = MakeTempDir();
    const std::string command =
        std::string(QUILLORA_SERVICES_EXE) + " token add mei --data '" + dir.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << output;
    ASSERT_FALSE(output.empty());
    const std::string token = output.substr(0, output.find('\n'));
    EXPECT_EQ(output, token + "\n") << "the token and nothing else";

    ServerOptions options;
    options.dataDir = dir;
    options.withScorer = false;
    {
        RunningService service(options);
        ASSERT_TRUE(service.Started());
        auto client = service.Client();
        const auto res = client.Get("/SarvettoAPI/api/Lesson/L101", service.AuthHeaders(token));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillora::services::testing
