#pragma once
// The two storage back ends every store test runs on: a SQLite file in a private directory,
// and a fresh database on a PostgreSQL server of the test process's own (the test is skipped,
// saying why, only where no server can be started on this machine).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "services/database.hpp"
#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

struct BackendName {
    std::string operator()(const ::testing::TestParamInfo<Backend>& info) const {
        return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
    }
};

#define QUILLORA_ON_BOTH_BACKENDS(Suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                     \
                             ::testing::Values(::quillora::services::testing::Backend::Sqlite,    \
                                               ::quillora::services::testing::Backend::Postgres), \
                             ::quillora::services::testing::BackendName())

// A new, empty database of the kind and its URL; `dir` is where a SQLite file goes. Empty on
// failure (reported) or, with the reason in `skip`, when PostgreSQL cannot run here.
std::string NewDatabaseUrl(Backend backend, const std::filesystem::path& dir, std::string* skip);

// A test with one open database of the parameter's kind, migrated.
class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    Database& Db() { return *db_; }

    std::filesystem::path dir_;
    std::string url_;
    std::unique_ptr<Database> db_;
};

// A running service on a database of the parameter's kind.
class BackendServiceTest : public ServiceTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    ServerOptions Options() override {
        auto options = ServiceTest::Options();
        options.databaseUrl = url_;
        return options;
    }

    std::filesystem::path dbDir_;
    std::string url_;
};

}  // namespace quillora::services::testing
