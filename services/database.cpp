/*
 * Runs SQL on SQLite or PostgreSQL through one connection pool and brings the schema up to date at
 * the start. Database::Open chooses a connection factory by the address, tries one query and then
 * migrates. Run, Execute and Transaction go through WithConnection, which sets a deadline, borrows
 * a connection from Acquire and hands it back to Release. mutex_ guards the idle list and the
 * count of open connections; writer_ queues this process's SQLite writes and is taken before a
 * connection is. Failures travel as a DbStatus in the result.
 */
#include "services/database.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "services/postgres_connection.hpp"
#include "services/time_text.hpp"

namespace quillora::services {
namespace {

// Schema steps in order. A step is never edited once released: a change is a new step.
constexpr std::array kMigrations{
    Migration{1, "learners, their token hashes and their learning records",
              "CREATE TABLE IF NOT EXISTS learners ("
              "  id {id},"
              "  name TEXT NOT NULL UNIQUE,"
              "  created_at TEXT NOT NULL);"
              "CREATE TABLE IF NOT EXISTS tokens ("
              "  id {id},"
              "  learner_id {bigint} NOT NULL REFERENCES learners(id),"
              "  token_hash {bytes} NOT NULL UNIQUE,"
              "  created_at TEXT NOT NULL);"
              "CREATE TABLE IF NOT EXISTS records ("
              "  id {id},"
              "  learner_id {bigint} NOT NULL REFERENCES learners(id),"
              "  module_id TEXT NOT NULL,"
              "  sentence_no INTEGER NOT NULL,"
              "  scorer_id TEXT,"
              "  text TEXT NOT NULL,"
              "  score {real} NOT NULL,"
              "  word_scores TEXT,"  // a JSON array as received, or NULL when the app sent none
              "  received_at TEXT NOT NULL);"
              "CREATE INDEX IF NOT EXISTS records_by_learner ON records(learner_id, id);",
              true},
    // A record that names its scoring is the report of that one attempt: a second post of it
    // (a retry after a lost reply) finds the first instead of storing it again. Records kept
    // before this step have no key, so nothing they hold can stop the step.
    Migration{2, "one learning record per scoring and learner",
              "ALTER TABLE records ADD COLUMN request_key TEXT;"
              "CREATE UNIQUE INDEX records_once_per_request ON records(learner_id, request_key);",
              true},
};

// An arbitrary constant: the PostgreSQL lock that lets one replica at a time migrate.
constexpr std::int64_t kMigrationLock = 0x5155494c4c4f5241;

// The search goes on after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// SQLite maps the database's -shm file and writes through the mapping: when the file cannot be
// written any more (made immutable, its file system remounted read-only), the next write to it
// is a SIGBUS that ends the process without a word. Every statement first asks whether the files
// can still be written; the answer is a syscall, the question a few microseconds.
std::optional<std::string> UnwritableSqliteFile(const std::filesystem::path& file) {
    // The empty suffix is the database file itself. A file that does not exist is no problem here,
    // since SQLite creates what it needs.
    for (const std::string suffix : {"", "-wal", "-shm"}) {
        const std::string path = file.string() + suffix;
        if (::access(path.c_str(), W_OK) == 0 || errno == ENOENT) continue;
        return path + " cannot be written (" + std::error_code(errno, std::generic_category()).message() +
               ")";
    }
    // The directory counts as well, because SQLite creates the -wal and -shm files in it. A bare
    // file name has no parent path and means the working directory.
    const auto dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::access(dir.c_str(), W_OK) != 0 && errno != ENOENT)
        return dir.string() + " cannot be written (" +
               std::error_code(errno, std::generic_category()).message() + ")";
    return std::nullopt;
}

// Owns one SQLite handle and the statements prepared on it. The handle is opened without SQLite's
// own mutex, so only one thread at a time may use it; the pool sees to that by lending a
// connection to one caller.
class SqliteConnection final : public DbConnection {
public:
    SqliteConnection(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
        // ones.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    // The deadline has no name because it isn't used: waiting for a lock is bounded by the busy
    // time-out set when the connection was opened.
    DbResult Run(std::string_view sql, std::span<const DbValue> params, DbClock::time_point) override {
        if (auto refused = Unwritable()) return *refused;
        sqlite3_stmt* stmt = nullptr;
        // The text is the cache key and entries stay until the connection closes. Pass values as
        // parameters; written into the text, they would add a new statement for each value.
        const std::string key(sql);
        if (const auto it = statements_.find(key); it != statements_.end()) {
            stmt = it->second;
        } else {
            // Only the first statement of the text is compiled, so a text with several belongs in
            // Execute.
            if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                   &stmt, nullptr) != SQLITE_OK) {
                return Failure();
            }
            statements_.emplace(key, stmt);
        }
        // Bindings survive a reset, so both calls are needed: without the second, a parameter not
        // bound this time would keep its earlier value.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1. It treats "$1" as a name and numbers names in the
            // order they first appear, while PostgreSQL goes by the digit; a statement for both
            // must therefore bring in $1, $2 and so on in that order.
            const int index = static_cast<int>(i) + 1;
            const auto& value = params[i];
            int rc = SQLITE_OK;
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                rc = sqlite3_bind_int64(stmt, index, *number);
            } else if (const auto* real = std::get_if<double>(&value)) {
                rc = sqlite3_bind_double(stmt, index, *real);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                // SQLITE_TRANSIENT makes SQLite take its own copy, as the statement stays in the
                // cache longer than the caller's values live.
                rc = sqlite3_bind_text(stmt, index, text->data(), static_cast<int>(text->size()),
                                       SQLITE_TRANSIENT);
            } else if (const auto* bytes = std::get_if<DbBytes>(&value)) {
                rc = sqlite3_bind_blob(stmt, index, bytes->data.data(), static_cast<int>(bytes->data.size()),
                                       SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_null(stmt, index);
            }
            if (rc != SQLITE_OK) {
                // Read before the reset, which may change the handle's last error.
                auto failure = Failure();
                sqlite3_reset(stmt);
                return failure;
            }
        }
        DbResult result;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Replaces the whole result, so rows read before the error are dropped and a
                // caller never sees half an answer.
                result = Failure();
                break;
            }
            const int columns = sqlite3_column_count(stmt);
            std::vector<DbValue> values;
            values.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) values.push_back(Column(stmt, c));
            result.rows.emplace_back(std::move(values));
        }
        // Ends the statement's hold on the database. Left unreset after an error or a row, it
        // could keep a read open while the connection sits idle; clearing also frees the copied
        // values.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return result;
    }

    DbResult Execute(std::string_view sql, DbClock::time_point) override {
        if (auto refused = Unwritable()) return *refused;
        char* message = nullptr;
        const std::string text(sql);
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            auto failure = Failure();
            // sqlite3_exec allocates its message, so it is copied before sqlite3_free, which
            // accepts null.
            if (message) failure.error = message;
            sqlite3_free(message);
            return failure;
        }
        return {};
    }

    // There is no server that could hang up, so Release puts a SQLite connection back among the
    // idle ones even after a failed statement.
    bool Broken() const override { return false; }

private:
    // Goes by the type of the stored value, not the declared type of the column, since SQLite lets
    // the two differ.
    static DbValue Column(sqlite3_stmt* stmt, int column) {
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                return sqlite3_column_int64(stmt, column);
            case SQLITE_FLOAT:
                return sqlite3_column_double(stmt, column);
            case SQLITE_TEXT: {
                // Text first, length second: sqlite3_column_text may convert the value, and the
                // length has to be that of the converted text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            }
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                const int size = sqlite3_column_bytes(stmt, column);
                // SQLite gives a null pointer for a blob of length zero, which becomes empty bytes
                // here and stays distinct from NULL.
                return DbBytes{data && size > 0 ? std::string(data, static_cast<std::size_t>(size))
                                                : std::string()};
            }
            default:
                return std::monostate{};
        }
    }

    // Not the learner's fault, and maybe over soon (an operator's mistake put right): a 503.
    std::optional<DbResult> Unwritable() const {
        auto problem = UnwritableSqliteFile(file_);
        if (!problem) return std::nullopt;
        DbResult result;
        result.status = DbStatus::Unavailable;
        result.error = std::move(*problem);
        return result;
    }

    // Describes the handle's most recent error, so it must be called before another SQLite call on
    // it. A broken UNIQUE or primary key is a Conflict; other constraints, such as a foreign key,
    // count as Failed.
    DbResult Failure() const {
        const int code = sqlite3_extended_errcode(db_);
        DbResult result;
        result.error = sqlite3_errmsg(db_);
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
            // Kept apart so that a caller can tell a duplicate from a real failure.
            result.status = DbStatus::Conflict;
        } else if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) {
            result.status = DbStatus::Unavailable;  // another writer held the file past the time-out
        } else {
            result.status = DbStatus::Failed;
        }
        return result;
    }

    sqlite3* db_;
    // Kept for the check that runs before each statement.
    std::filesystem::path file_;
    // Prepared statements by their SQL text, owned here and finalized in the destructor.
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

// A column past the end of the row reads as null; the other accessors likewise give 0, none or
// empty bytes instead of failing.
bool DbRow::IsNull(std::size_t column) const {
    return column >= values_.size() || std::holds_alternative<std::monostate>(values_[column]);
}

// A real is cut towards zero, so 2.9 gives 2. Null and text give 0 as well, so ask IsNull where
// the difference matters.
std::int64_t DbRow::Int(std::size_t column) const {
    if (column >= values_.size()) return 0;
    if (const auto* number = std::get_if<std::int64_t>(&values_[column])) return *number;
    if (const auto* real = std::get_if<double>(&values_[column])) return static_cast<std::int64_t>(*real);
    return 0;
}

double DbRow::Double(std::size_t column) const {
    if (column >= values_.size()) return 0;
    if (const auto* real = std::get_if<double>(&values_[column])) return *real;
    if (const auto* number = std::get_if<std::int64_t>(&values_[column])) return static_cast<double>(*number);
    return 0;
}

// Numbers are not turned into text: they give none, just as null does.
std::optional<std::string> DbRow::Text(std::size_t column) const {
    if (column >= values_.size()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&values_[column])) return *text;
    return std::nullopt;
}

// Accepts a text value too and gives its bytes unchanged.
std::string DbRow::Bytes(std::size_t column) const {
    if (column >= values_.size()) return {};
    if (const auto* bytes = std::get_if<DbBytes>(&values_[column])) return bytes->data;
    if (const auto* text = std::get_if<std::string>(&values_[column])) return *text;
    return {};
}

std::span<const Migration> Migrations() { return kMigrations; }

// Fills the placeholders with the types of the database in use, so that a step is written once for
// both. "learner_id {bigint} NOT NULL" becomes "learner_id INTEGER NOT NULL" on SQLite and
// "learner_id BIGINT NOT NULL" on PostgreSQL.
std::string MigrationSql(const Migration& migration, DbKind kind) {
    std::string sql = migration.sql;
    const bool sqlite = kind == DbKind::Sqlite;
    // SQLite's INTEGER PRIMARY KEY is the row id, numbered by the database like an identity.
    ReplaceAll(sql, "{id}",
               sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    ReplaceAll(sql, "{bigint}", sqlite ? "INTEGER" : "BIGINT");
    ReplaceAll(sql, "{bytes}", sqlite ? "BLOB" : "BYTEA");
    ReplaceAll(sql, "{real}", sqlite ? "REAL" : "DOUBLE PRECISION");
    return sql;
}

std::unique_ptr<DbConnection> OpenSqliteConnection(const std::filesystem::path& file,
                                                   std::chrono::milliseconds busyTimeout,
                                                   std::string* error) {
    // Asked before opening, so that the operator reads which file is the problem. A database that
    // does not exist yet passes and is created by the open below.
    if (const auto problem = UnwritableSqliteFile(file)) {
        if (error)
            *error = "cannot use " + file.string() + ": " + *problem +
                     "; the service writes the database and its -wal and -shm files";
        return nullptr;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = "cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "?");
        // sqlite3_open_v2 usually hands out a handle even when it fails; it carries the message
        // and still has to be closed.
        if (raw) sqlite3_close(raw);
        return nullptr;
    }
    // From here the connection owns the handle, so the early return below closes it.
    auto connection = std::make_unique<SqliteConnection>(raw, file);
    // WAL: readers go on while one writer writes, and the token command of a second process
    // can write while the server runs.
    sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
    // Run for each connection, because foreign_keys and synchronous are settings of a connection
    // and not of the file; SQLite normally leaves foreign keys unchecked. The busy time-out is set
    // first, since the change to WAL may have to wait for a lock.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        const auto result = connection->Execute(pragma, DbClock::now() + busyTimeout);
        if (!result.Ok()) {
            if (error) *error = "cannot set up " + file.string() + ": " + result.error;
            return nullptr;
        }
    }
    return connection;
}

std::string Database::SqliteUrl(const std::filesystem::path& file) { return "sqlite:" + file.string(); }

std::unique_ptr<Database> Database::Open(const std::string& url, std::string* error,
                                         DatabaseOptions options) {
    std::unique_ptr<Database> db;
    if (url.rfind("sqlite:", 0) == 0) {
        // Cuts off the 7 characters of "sqlite:", so "sqlite:data/app.db" opens data/app.db.
        const std::filesystem::path file = url.substr(7);
        if (file.empty()) {
            if (error) *error = "sqlite: needs a file name (sqlite:PATH)";
            return nullptr;
        }
        // Copied, like the file, because the factory keeps being called after Open has returned.
        const auto timeout = options.timeout;
        db = std::make_unique<Database>(
            DbKind::Sqlite,
            [file, timeout](DbClock::time_point, std::string* why) {
                return OpenSqliteConnection(file, timeout, why);
            },
            options);
    } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        const auto timeout = options.timeout;
        db = std::make_unique<Database>(
            DbKind::Postgres,
            [url, timeout](DbClock::time_point deadline, std::string* why) {
                return OpenPostgresConnection(url, deadline, timeout, why);
            },
            options);
    } else {
        if (error) *error = "unknown kind of database (use sqlite:PATH or postgresql://...)";
        return nullptr;
    }
    // A first connection now: a wrong address or file fails the start, not the first request.
    const auto ping = db->Run("SELECT 1");
    if (!ping.Ok()) {
        if (error) *error = std::string(db->KindName()) + " database: " + ping.error;
        return nullptr;
    }
    if (!db->Migrate(error)) return nullptr;
    return db;
}

Database::Database(DbKind kind, Factory factory, DatabaseOptions options)
    : kind_(kind), factory_(std::move(factory)), options_(options) {
    // With a maximum below 1 Acquire could never open a connection, and each call would wait until
    // its deadline.
    if (options_.maxConnections < 1) options_.maxConnections = 1;
}

Database::~Database() = default;

// Hands out an idle connection, opens a new one while there is room, or waits until the deadline.
// `reused` tells the caller which of the first two it got. A connection returned here is counted
// in open_ until Release gets it back.
std::unique_ptr<DbConnection> Database::Acquire(DbClock::time_point deadline, bool& reused,
                                                DbResult& failure) {
    std::unique_lock lock(mutex_);
    bool waited = false;
    for (;;) {
        while (!idle_.empty()) {
            // The one returned last goes out first.
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            // One whose server hung up is closed here, not handed out to fail a request.
            if (!connection->StillUsable()) {
                // Its place is given up before the lock is dropped. Closing may take time, so it
                // happens unlocked; other threads can change idle_ meanwhile, which is why the
                // loop looks again.
                --open_;
                lock.unlock();
                connection.reset();
                lock.lock();
                continue;
            }
            reused = true;
            return connection;
        }
        if (open_ < options_.maxConnections) {
            // The place is taken before the lock is dropped for the slow connect; otherwise
            // several threads could see the same free place and together exceed maxConnections.
            ++open_;
            lock.unlock();
            std::string error;
            auto connection = factory_(deadline, &error);
            if (!connection) {
                lock.lock();
                --open_;
                // The place that failed to fill is free again, so one waiting thread is woken to
                // try it.
                available_.notify_one();
                failure = {DbStatus::Unavailable, error, {}};
                return nullptr;
            }
            reused = false;
            return connection;
        }
        // Counts a call that had to wait once, however often it is woken.
        if (!waited) {
            waited = true;
            ++waits_;
        }
        // A time-out alone is not a failure: if a connection or a place became free at the last
        // moment, the loop takes it. A wake-up without either just waits again.
        if (available_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() &&
            open_ >= options_.maxConnections) {
            failure = {DbStatus::Unavailable, "every database connection stayed busy", {}};
            return nullptr;
        }
    }
}

// Every connection that Acquire returned must come back here, or its place in the pool is lost.
void Database::Release(std::unique_ptr<DbConnection> connection) {
    std::vector<std::unique_ptr<DbConnection>> closing;
    {
        std::lock_guard lock(mutex_);
        if (connection->Broken()) {
            --open_;
            closing.push_back(std::move(connection));
            // What broke one (a restarted or failed-over server) broke the idle ones too: they are
            // closed now, so that the requests after this one get new connections instead of
            // failing one by one on the old ones.
            if (!idle_.empty()) ++flushes_;
            // Connections lent to other callers stay counted. With 5 open, 2 of them idle and 1
            // broken, 5 - 1 - 2 leaves the 2 that others still use; those come back through
            // Release themselves.
            open_ -= static_cast<int>(idle_.size());
            for (auto& idle : idle_) closing.push_back(std::move(idle));
            idle_.clear();
        } else {
            idle_.push_back(std::move(connection));
        }
    }
    // Wakes everyone, since dropping the idle connections can free several places at once.
    available_.notify_all();
    // Closed outside the lock: closing a connection may wait on its socket.
    closing.clear();
}

// The second number is open minus idle, so it includes connections still being opened. The values
// are matched to the fields of DbPoolStats by position.
DbPoolStats Database::Stats() {
    std::lock_guard lock(mutex_);
    return {open_,
            open_ - static_cast<int>(idle_.size()),
            options_.maxConnections,
            calls_.load(),
            waits_,
            unavailable_,
            flushes_};
}

// Runs `work` on a pooled connection. The one deadline covers the wait for the writer lock, the
// wait for a connection, the work itself and a second attempt, so a caller's wait does not add up
// over the steps.
DbResult Database::WithConnection(const std::function<DbResult(DbConnection&, DbClock::time_point)>& work,
                                  bool writes) {
    const auto deadline = DbClock::now() + options_.timeout;
    calls_.fetch_add(1, std::memory_order_relaxed);
    // SQLite admits one writer at a time, so writes of this process queue here instead of
    // competing for the file. The lock is held until the function returns, the second attempt
    // included. PostgreSQL writes do not take it.
    std::unique_lock<std::timed_mutex> writer(writer_, std::defer_lock);
    if (writes && kind_ == DbKind::Sqlite && !writer.try_lock_until(deadline)) {
        return {DbStatus::Unavailable, "the database stayed busy with other writes", {}};
    }
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        DbResult failure;
        auto connection = Acquire(deadline, reused, failure);
        if (!connection) {
            std::lock_guard lock(mutex_);
            ++unavailable_;
            return failure;
        }
        auto result = work(*connection, deadline);
        // Asked before the connection is moved into Release.
        const bool broken = connection->Broken();
        Release(std::move(connection));
        // An idle connection can have died with the server it talked to (a restart, a fail-over):
        // then the work never reached the server, and one try on a new connection is safe.
        if (result.status == DbStatus::Unavailable && broken && reused && attempt == 0 &&
            DbClock::now() < deadline) {
            // Release has just dropped the idle connections, so the next Acquire normally opens a
            // new one. Only the first attempt may repeat, so `work` runs at most twice and must be
            // able to start over.
            continue;
        }
        if (result.status == DbStatus::Unavailable) {
            std::lock_guard lock(mutex_);
            ++unavailable_;
        }
        return result;
    }
}

// The test for SELECT looks at the first six characters in upper case. A query that starts with a
// space, or with WITH, is taken for a write, which on SQLite makes it wait its turn with the
// writers.
DbResult Database::Run(std::string_view sql, std::initializer_list<DbValue> params) {
    // Our own statements: a query starts with SELECT; anything else may write.
    const bool writes = sql.substr(0, 6) != "SELECT";
    return WithConnection(
        [&](DbConnection& connection, DbClock::time_point deadline) {
            // The span points into the caller's list, which lives until Run returns; the work is
            // done by then.
            return connection.Run(sql, std::span<const DbValue>(params.begin(), params.size()), deadline);
        },
        writes);
}

// Counts as a write whatever the text says.
DbResult Database::Execute(std::string_view sql) {
    return WithConnection([&](DbConnection& connection,
                              DbClock::time_point deadline) { return connection.Execute(sql, deadline); },
                          true);
}

// Commits when `work` returns an Ok result and rolls back on any other, handing that result on.
// `work` must use the session it is given: a write through the Database from inside would ask for
// writer_, which this thread already holds on SQLite.
DbResult Database::Transaction(const std::function<DbResult(DbSession&)>& work) {
    return WithConnection(
        [&](DbConnection& connection, DbClock::time_point deadline) {
            // BEGIN IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would take it at
            // the first write, where it can fail after the reads are done.
            auto begun = connection.Execute(kind_ == DbKind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN", deadline);
            if (!begun.Ok()) return begun;
            DbSession session(connection, deadline);
            auto result = work(session);
            if (result.Ok()) {
                auto committed = connection.Execute("COMMIT", deadline);
                if (!committed.Ok()) {
                    // A failed COMMIT can leave the transaction open, and the next borrower would
                    // land inside it. A broken connection is closed by Release and needs no
                    // rollback.
                    if (!connection.Broken()) connection.Execute("ROLLBACK", deadline);
                    return committed;
                }
                return result;
            }
            if (!connection.Broken()) connection.Execute("ROLLBACK", deadline);
            return result;
        },
        true);
}

// Gives 0 when the query fails as well as when no step is noted, since MAX over an empty table is
// NULL and Int reads that as 0.
std::int64_t Database::SchemaVersion() {
    const auto result = Run("SELECT MAX(version) FROM schema_migrations");
    if (!result.Ok() || result.rows.empty()) return 0;
    return result.rows[0].Int(0);
}

// Does everything in one transaction: the steps and the rows that note them are kept together or
// not at all, so a failed start leaves the schema as it was.
bool Database::Migrate(std::string* error) {
    const auto latest = kMigrations.back().version;
    const auto result = Transaction([&](DbSession& session) -> DbResult {
        // The lock belongs to the transaction and goes with its commit or rollback, so nothing has
        // to release it. On SQLite, BEGIN IMMEDIATE already keeps other processes out.
        if (kind_ == DbKind::Postgres) {
            // Replicas that start at once migrate one after the other.
            auto locked = session.Run("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
            if (!locked.Ok()) return locked;
        }
        auto table = session.Execute(
            "CREATE TABLE IF NOT EXISTS schema_migrations ("
            "  version INTEGER PRIMARY KEY,"
            "  description TEXT NOT NULL,"
            "  applied_at TEXT NOT NULL,"
            "  additive INTEGER NOT NULL DEFAULT 0)");
        if (!table.Ok()) return table;
        // A table made by a build before steps said whether they are additive: every step in it
        // is one this build knows, so it can say.
        auto column = session.Run(kind_ == DbKind::Sqlite
                                      ? "SELECT COUNT(*) FROM pragma_table_info('schema_migrations') "
                                        "WHERE name = 'additive'"
                                      : "SELECT COUNT(*) FROM information_schema.columns WHERE table_name = "
                                        "'schema_migrations' AND column_name = 'additive' AND "
                                        "table_schema = current_schema()");
        if (!column.Ok()) return column;
        // A count of 0 means an older table without the column; one created just above already has
        // it. The added column starts at 0, not additive, until the loop marks the steps.
        if (!column.rows.empty() && column.rows[0].Int(0) == 0) {
            auto added = session.Execute(
                "ALTER TABLE schema_migrations ADD COLUMN additive INTEGER NOT NULL DEFAULT 0");
            if (!added.Ok()) return added;
            for (const auto& migration : kMigrations) {
                auto marked =
                    session.Run("UPDATE schema_migrations SET additive = $1 WHERE version = $2",
                                {std::int64_t{migration.additive ? 1 : 0}, std::int64_t{migration.version}});
                if (!marked.Ok()) return marked;
            }
        }
        // Read after the lock is held, so a replica that waited sees the steps another one has
        // just applied and skips them.
        auto current = session.Run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        if (!current.Ok()) return current;
        const std::int64_t version = current.rows.empty() ? 0 : current.rows[0].Int(0);
        if (version > latest) {
            // Newer than this build: fine while every step it does not know only added things.
            auto breaking = session.Run(
                "SELECT version, description FROM schema_migrations WHERE version > $1 AND additive = 0 "
                "ORDER BY version",
                {std::int64_t{latest}});
            if (!breaking.Ok()) return breaking;
            // With 2 as the latest step here and the database at 4, the start goes on unchanged if
            // steps 3 and 4 are both additive; if 4 is not, it fails and names step 4.
            if (!breaking.rows.empty()) {
                return {DbStatus::Failed,
                        "the database schema is at version " + std::to_string(version) +
                            ", newer than this build (" + std::to_string(latest) + "), and its step " +
                            std::to_string(breaking.rows[0].Int(0)) + " (" +
                            breaking.rows[0].Text(1).value_or("") +
                            ") is not additive: this build cannot run on it",
                        {}};
            }
            return {};
        }
        for (const auto& migration : kMigrations) {
            // At version 1, step 1 is skipped and step 2 runs. This relies on kMigrations being in
            // ascending order, as does taking `latest` from its last entry.
            if (migration.version <= version) continue;
            // Execute and not Run, because a step holds several statements.
            auto step = session.Execute(MigrationSql(migration, kind_));
            if (!step.Ok()) {
                step.error = "migration " + std::to_string(migration.version) + ": " + step.error;
                return step;
            }
            // Noted in the same transaction as the step, so the table can't claim a step that was
            // undone.
            auto noted = session.Run(
                "INSERT INTO schema_migrations(version, description, applied_at, additive) VALUES($1, $2, "
                "$3, $4)",
                {std::int64_t{migration.version}, std::string(migration.description), UtcTimestampNow(),
                 std::int64_t{migration.additive ? 1 : 0}});
            if (!noted.Ok()) return noted;
        }
        return {};
    });
    if (!result.Ok()) {
        if (error) *error = std::string(KindName()) + " database: " + result.error;
        return false;
    }
    return true;
}

// Uses the pool like other queries, so it is also false when no connection comes free before the
// deadline.
bool Database::Ping() { return Run("SELECT 1").Ok(); }

}  // namespace quillora::services
