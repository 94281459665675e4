#pragma once
// The service's storage: one interface over SQLite (the embedded default, a file under the
// data directory) and PostgreSQL (shared by any number of replicas), chosen by a URL:
//
//   sqlite:PATH                          a database file
//   postgresql://… or postgres://…       a libpq connection URI
//
// A Database is a pool of connections, safe to use from every worker thread at once: each
// call takes a connection for its duration, so readers never wait for one another. Each
// connection prepares a statement once, on its first use, and keeps it. SQL is written once
// for both back ends: parameters are $1, $2, … numbered in the order they first appear.
// Errors come back as values: a failed statement becomes a 500 or, when the database cannot
// be reached in time, a 503 — never a crash and never a hang past the time limit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillora::services {

enum class DbStatus {
    Ok,
    Conflict,     // a uniqueness constraint refused the row
    Unavailable,  // the database could not be reached, or not within the time limit
    Failed,       // anything else: a fault of the statement or of the data
};

// Bytes kept as a blob (SQLite) or bytea (PostgreSQL), as opposed to text.
struct DbBytes {
    std::string data;
};

using DbValue = std::variant<std::monostate, std::int64_t, double, std::string, DbBytes>;

class DbRow {
public:
    explicit DbRow(std::vector<DbValue> values) : values_(std::move(values)) {}
    bool IsNull(std::size_t column) const;
    std::int64_t Int(std::size_t column) const;  // 0 for null or a value of another kind
    double Double(std::size_t column) const;
    std::optional<std::string> Text(std::size_t column) const;
    std::string Bytes(std::size_t column) const;  // a blob's bytes, or a text's
    std::size_t Size() const { return values_.size(); }

private:
    std::vector<DbValue> values_;
};

struct DbResult {
    DbStatus status = DbStatus::Ok;
    std::string error;
    std::vector<DbRow> rows;
    bool Ok() const { return status == DbStatus::Ok; }
};

using DbClock = std::chrono::steady_clock;

// One connection of either kind.
class DbConnection {
public:
    virtual ~DbConnection() = default;
    // One statement, prepared on first use and kept; every row of the result.
    virtual DbResult Run(std::string_view sql, std::span<const DbValue> params,
                         DbClock::time_point deadline) = 0;
    // Statements without parameters or rows (transaction control, schema), run as given.
    virtual DbResult Execute(std::string_view sql, DbClock::time_point deadline) = 0;
    // True once the connection is unusable; the pool then closes it instead of keeping it.
    virtual bool Broken() const = 0;
    // Whether an idle connection can still be used: false when its server has said goodbye (a
    // restart, a fail-over, an idle time-out). Costs no round trip.
    virtual bool StillUsable() { return !Broken(); }
};

// The pool as /metrics shows it.
struct DbPoolStats {
    int open = 0;
    int inUse = 0;
    int max = 0;
    std::uint64_t calls = 0;        // statements and transactions run through the pool
    std::uint64_t waits = 0;        // calls that found every connection busy and waited
    std::uint64_t unavailable = 0;  // calls answered Unavailable
    std::uint64_t flushes = 0;      // times a failed connection had the idle ones closed
};

enum class DbKind { Sqlite, Postgres };

struct DatabaseOptions {
    // How long one call may take, waiting for a connection included.
    std::chrono::milliseconds timeout{5000};
    int maxConnections = 16;
};

// The connection the work of a transaction runs on.
class DbSession {
public:
    DbSession(DbConnection& connection, DbClock::time_point deadline)
        : connection_(connection), deadline_(deadline) {}
    DbResult Run(std::string_view sql, std::initializer_list<DbValue> params = {}) {
        return connection_.Run(sql, std::span<const DbValue>(params.begin(), params.size()), deadline_);
    }
    DbResult Execute(std::string_view sql) { return connection_.Execute(sql, deadline_); }

private:
    DbConnection& connection_;
    DbClock::time_point deadline_;
};

class Database {
public:
    // Opens the pool (one connection is made at once, so a wrong URL fails here) and brings
    // the schema to the newest version. The URL is never repeated in `error`: it may hold a
    // password.
    static std::unique_ptr<Database> Open(const std::string& url, std::string* error,
                                          DatabaseOptions options = {});
    // The default SQLite file of a data directory, as a URL.
    static std::string SqliteUrl(const std::filesystem::path& file);

    using Factory =
        std::function<std::unique_ptr<DbConnection>(DbClock::time_point deadline, std::string* error)>;
    Database(DbKind kind, Factory factory, DatabaseOptions options);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DbKind Kind() const { return kind_; }
    std::string_view KindName() const { return kind_ == DbKind::Sqlite ? "sqlite" : "postgresql"; }

    // One statement on a connection of the pool.
    DbResult Run(std::string_view sql, std::initializer_list<DbValue> params = {});
    // Statements without parameters or rows.
    DbResult Execute(std::string_view sql);
    // `work` in one transaction on one connection: committed when it returns Ok, else rolled
    // back. A SQLite transaction takes the write lock at its start.
    DbResult Transaction(const std::function<DbResult(DbSession&)>& work);

    // Brings the schema to the newest version; a database newer than this build is refused.
    bool Migrate(std::string* error);
    // The version the schema is at (0: none yet).
    std::int64_t SchemaVersion();

    // True when a trivial query answers in time.
    bool Ping();

    DbPoolStats Stats();

private:
    // A connection of the pool (`reused` tells an idle one from a new one), or none in time.
    std::unique_ptr<DbConnection> Acquire(DbClock::time_point deadline, bool& reused, DbResult& failure);
    void Release(std::unique_ptr<DbConnection> connection);
    DbResult WithConnection(const std::function<DbResult(DbConnection&, DbClock::time_point)>& work,
                            bool writes);

    DbKind kind_;
    Factory factory_;
    DatabaseOptions options_;
    // SQLite takes one writer at a time: writers of this process queue here instead of in
    // SQLite's busy handler, which waits by sleeping (another process's writer still meets it).
    std::timed_mutex writer_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<DbConnection>> idle_;
    int open_ = 0;
    std::atomic<std::uint64_t> calls_{0};
    std::uint64_t waits_ = 0;
    std::uint64_t unavailable_ = 0;
    std::uint64_t flushes_ = 0;
};

// The versioned schema both back ends share; exposed for the tests.
//
// A step is additive when a binary that does not know it still works on the schema after it:
// it only adds tables, nullable columns or indexes that nothing older writes against. A binary
// runs on a schema newer than itself when every newer step is additive (an old replica can come
// back during a rolling upgrade, or a release be rolled back), and refuses only a breaking one.
struct Migration {
    int version;
    const char* description;
    const char* sql;  // with {id}, {bigint}, {bytes}, {real} for the types that differ
    bool additive = false;
};
std::span<const Migration> Migrations();
std::string MigrationSql(const Migration& migration, DbKind kind);

// The SQLite connection of a file; exposed for the pool's factory and the tests.
std::unique_ptr<DbConnection> OpenSqliteConnection(const std::filesystem::path& file,
                                                   std::chrono::milliseconds busyTimeout, std::string* error);

}  // namespace quillora::services
