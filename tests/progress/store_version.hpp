#pragma once
// For the progress tests: a store as a newer build of the app would leave it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "progress/progress_store.hpp"

namespace quillora::testing {

// Makes the store in `data`, then marks its schema as `version`.
inline void StoreOfVersion(const std::filesystem::path& data, int version) {
    {
        ProgressStore first(data, nullptr);
        ASSERT_TRUE(first.Open());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / ProgressStore::FileName).c_str(), &db), SQLITE_OK);
    const std::string pragma = "PRAGMA user_version = " + std::to_string(version);
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace quillora::testing
