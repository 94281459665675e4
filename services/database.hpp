#pragma once
// A thin owner of one SQLite connection and its prepared statements. Errors come back as
// values: the server turns a failed statement into a 500, never into a crash.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quillora::services {

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* stmt);
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    bool Valid() const { return stmt_ != nullptr; }

    // Parameters count from 1, as SQLite does.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, double value);
    Statement& BindBlob(int index, const void* data, std::size_t size);
    Statement& BindNull(int index);

    // One step: true while a row is there; Done() tells a finished statement from a failure.
    bool Step();
    bool Done() const { return done_; }
    bool Failed() const { return failed_; }

    std::int64_t ColumnInt(int column) const;
    double ColumnDouble(int column) const;
    std::optional<std::string> ColumnText(int column) const;
    std::string ColumnBlob(int column) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool done_ = false;
    bool failed_ = false;
};

class Database {
public:
    // Opens (creating) the file in WAL mode with a busy time-out, so the token command of a
    // second process can write while the server runs.
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, std::string* error);
    explicit Database(sqlite3* db) : db_(db) {}
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Execute(std::string_view sql, std::string* error = nullptr);
    Statement Prepare(std::string_view sql, std::string* error = nullptr);
    std::int64_t LastInsertId() const;
    std::string LastError() const;
    std::string JournalMode();

    // One connection serves every worker thread; whoever prepares or steps holds this.
    std::mutex& Mutex() { return mutex_; }

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace quillora::services
