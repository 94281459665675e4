/*
 * Gives each test a database of its parameter's kind and removes the test's directory afterwards.
 * Both set-ups ask NewDatabaseUrl for a URL, skip if it gave a reason, and fail if the URL is
 * empty without one.
 */
#include "tests/services/store_backends.hpp"

#include "tests/services/service_fixture.hpp"
#include "tests/support/postgres_server.hpp"

namespace quillora::services::testing {

std::string NewDatabaseUrl(Backend backend, const std::filesystem::path& dir, std::string* skip) {
    if (backend == Backend::Sqlite) return Database::SqliteUrl(dir / "store.sqlite3");
    std::string why;
    auto* server = quillora::testing::PostgresServer::Shared(&why);
    if (!server) {
        *skip = "PostgreSQL cannot run on this machine: " + why;
        return {};
    }
    std::string error;
    auto url = server->CreateDatabase(&error);
    if (url.empty()) ADD_FAILURE() << "no database: " << error;
    return url;
}

void StoreTest::SetUp() {
    dir_ = MakeTempDir();
    std::string skip;
    url_ = NewDatabaseUrl(GetParam(), dir_, &skip);
    // Tested before the URL, which is empty in this case too.
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_FALSE(url_.empty());
    std::string error;
    db_ = Database::Open(url_, &error);
    ASSERT_TRUE(db_) << error;
}

void StoreTest::TearDown() {
    // Closed first, since a SQLite file lies in the directory removed below.
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void BackendServiceTest::SetUp() {
    dbDir_ = MakeTempDir();
    std::string skip;
    url_ = NewDatabaseUrl(GetParam(), dbDir_, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    ASSERT_FALSE(url_.empty());
    // Comes last because it starts the service from Options, which reads url_.
    ServiceTest::SetUp();
}

void BackendServiceTest::TearDown() {
    // Also runs after a skip, when there is no service; resetting a null pointer does nothing.
    ServiceTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dbDir_, ec);
}

}  // namespace quillora::services::testing
