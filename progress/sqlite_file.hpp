#pragma once

// The few pieces of SQLite the device's own stores share: a database file private to the
// user, and prepared statements finalised with their object.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

// One prepared statement, finalised with the object.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) {
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    Statement& Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        last_ = SQLITE_OK;
        return *this;
    }
    Statement& Bind(int i, std::string_view text) {
        // An empty view may have no data at all, which SQLite would take for NULL.
        sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& Bind(int i, double v) {
        sqlite3_bind_double(stmt_, i, v);
        return *this;
    }
    Statement& BindNull(int i) {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // True while there is a row; Done() tells a finished statement from a failed one.
    bool Row() {
        if (stmt_ == nullptr) return false;
        last_ = sqlite3_step(stmt_);
        return last_ == SQLITE_ROW;
    }
    bool Run() {
        while (Row()) {}
        return Done();
    }
    bool Done() const { return last_ == SQLITE_DONE; }
    std::int64_t Int(int c) const { return sqlite3_column_int64(stmt_, c); }
    double Real(int c) const { return sqlite3_column_double(stmt_, c); }
    bool Null(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    std::string Text(int c) const {
        const auto* p = sqlite3_column_text(stmt_, c);
        return p != nullptr ? std::string(reinterpret_cast<const char*>(p),
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)))
                            : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int last_ = SQLITE_OK;
};

// A database file of the app's data directory, readable by the user only (its journal files
// take the same permissions), closed with the object.
struct SqliteFile {
    sqlite3* handle = nullptr;
    SqliteFile() = default;
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    ~SqliteFile() { sqlite3_close_v2(handle); }
    // Opens (making it when missing); empty on success, else why not.
    std::string Open(const std::filesystem::path& path);
    bool Exec(const char* sql) const {
        return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    std::string Error() const { return sqlite3_errmsg(handle); }
};

}  // namespace quillora
