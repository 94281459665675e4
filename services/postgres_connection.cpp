#include "services/postgres_connection.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace quillora::services {
namespace {

// Type numbers of the built-in types the stores read (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;

// libpq ends its messages with a newline, which would break up the longer messages they are put
// into; null gives an empty text.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Waits until the socket is ready (1), the deadline passed (0) or the wait failed (-1).
int WaitFor(int fd, short events, DbClock::time_point deadline) {
    for (;;) {
        // Computed again on each round, so interrupted and partial waits do not extend the
        // deadline. Less than a whole millisecond left rounds down to 0 and counts as passed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DbClock::now()).count();
        if (left <= 0) return 0;
        pollfd entry{fd, events, 0};
        // One poll lasts a second at most, which also keeps the count within an int; a round that
        // ends with nothing ready just loops.
        const int rc = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 1000)));
        // An error or hang-up on the socket counts as ready too; the libpq call that follows
        // reports it.
        if (rc > 0) return 1;
        if (rc < 0 && errno != EINTR) return -1;
    }
}

std::uint64_t BigEndian(const char* data, int size) {
    std::uint64_t value = 0;
    // The bytes 01 02 give 1 * 256 + 2 = 258. Without the cast to unsigned char, a byte of 0x80 or
    // more would be sign-extended and spoil the higher bits.
    for (int i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// Decodes a cell by its column type, reading numbers in the binary, big-endian form that Run asks
// for. The result owns copies of the bytes, so it outlives the PGresult.
DbValue Value(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::monostate{};
    const char* data = PQgetvalue(result, row, column);
    const int size = PQgetlength(result, row, column);
    switch (PQftype(result, column)) {
        case kBool:
            return std::int64_t{size > 0 && data[0] != 0};
        case kInt2:
            // Narrowing to the column's own width first restores the sign: FF FF becomes -1, not
            // 65535.
            return std::int64_t{static_cast<std::int16_t>(BigEndian(data, 2))};
        case kInt4:
            return std::int64_t{static_cast<std::int32_t>(BigEndian(data, 4))};
        case kInt8:
            return static_cast<std::int64_t>(BigEndian(data, 8));
        case kFloat4: {
            const auto bits = static_cast<std::uint32_t>(BigEndian(data, 4));
            float value = 0;
            // Copies the bit pattern, as a plain conversion would turn the bits into a number of
            // that size.
            std::memcpy(&value, &bits, sizeof value);
            return double{value};
        }
        case kFloat8: {
            const auto bits = BigEndian(data, 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case kBytea:
            return DbBytes{std::string(data, static_cast<std::size_t>(size))};
        default:  // text and its kin arrive as their bytes
            return std::string(data, static_cast<std::size_t>(size));
    }
}

// Sorts an SQLSTATE by what the caller can do about it: 23505, a unique violation, is a Conflict.
// A missing state falls through to Failed.
DbStatus StatusOf(const char* sqlState) {
    const std::string_view state = sqlState ? sqlState : "";
    if (state == "23505") return DbStatus::Conflict;
    // Connection trouble, a server shutting down or starting, too many clients, a statement
    // cut off by its time limit, a transaction that lost a race: worth trying again later.
    if (state.substr(0, 2) == "08" || state == "57P01" || state == "57P02" || state == "57P03" ||
        state == "53300" || state == "57014" || state == "40001" || state == "40P01") {
        return DbStatus::Unavailable;
    }
    return DbStatus::Failed;
}

class PostgresConnection final : public DbConnection {
public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() override { PQfinish(conn_); }

    DbResult Run(std::string_view sql, std::span<const DbValue> params,
                 DbClock::time_point deadline) override {
        // An owned copy, as it is both the map's key and the NUL-terminated text libpq needs.
        const std::string key(sql);
        auto it = prepared_.find(key);
        if (it == prepared_.end()) {
            char name[32];
            // Names run q1, q2 and so on. The map grows only after a successful prepare, so a name
            // whose prepare failed is free to be used again.
            std::snprintf(name, sizeof name, "q%zu", prepared_.size() + 1);
            if (!PQsendPrepare(conn_, name, key.c_str(), 0, nullptr)) return SendFailure();
            auto prepared = Collect(deadline);
            if (!prepared.Ok()) return prepared;
            it = prepared_.emplace(key, name).first;
        }
        // Text for numbers and text, binary for bytes; the server infers each parameter's type
        // from the statement.
        std::vector<std::string> texts(params.size());
        // These point into texts, which has its full size from the start: growing it later could
        // move the strings and leave the pointers dangling. An entry left null is sent as SQL
        // NULL.
        std::vector<const char*> values(params.size(), nullptr);
        std::vector<int> lengths(params.size(), 0);
        std::vector<int> formats(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto& value = params[i];
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                char buffer[32];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
                texts[i].assign(buffer, end);
            } else if (const auto* real = std::get_if<double>(&value)) {
                char buffer[64];
                // Gives the shortest text that reads back as the same double, so no precision is
                // lost on the way.
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
                texts[i].assign(buffer, end);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                texts[i] = *text;
            } else if (const auto* bytes = std::get_if<DbBytes>(&value)) {
                texts[i] = bytes->data;
                // Binary format makes libpq go by the length, so bytes may contain NUL; a text
                // parameter ends at its first NUL.
                formats[i] = 1;
            } else {
                continue;  // null
            }
            // Not null even for an empty string, which therefore arrives as an empty value and not
            // as NULL.
            values[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        if (!PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), values.data(),
                                 lengths.data(), formats.data(), 1)) {
            return SendFailure();
        }
        return Collect(deadline);
    }

    // Uses the simple query protocol, which takes several statements separated by semicolons but
    // no parameters; the session setup below relies on that.
    DbResult Execute(std::string_view sql, DbClock::time_point deadline) override {
        const std::string text(sql);
        if (!PQsendQuery(conn_, text.c_str())) return SendFailure();
        return Collect(deadline);
    }

    bool Broken() const override {
        // broken_ is needed besides libpq's own state: after a timeout libpq may still call the
        // connection good while a late answer is on its way.
        return broken_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_UNKNOWN;
    }

    // An idle connection has nothing to read unless its server is saying goodbye (a shutdown's
    // "terminating connection", or the socket closing): one poll that does not wait tells.
    bool StillUsable() override {
        if (Broken()) return false;
        pollfd entry{PQsocket(conn_), POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&entry, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return ready == 0;
        if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || !PQconsumeInput(conn_)) {
            broken_ = true;
            return false;
        }
        // A notice or a parameter report leaves the connection as it was; anything else ends it.
        while (!PQisBusy(conn_)) {
            PGresult* result = PQgetResult(conn_);
            if (result == nullptr) break;
            PQclear(result);
        }
        if (PQstatus(conn_) != CONNECTION_OK) broken_ = true;
        return !broken_;
    }

private:
    DbResult SendFailure() {
        broken_ = PQstatus(conn_) != CONNECTION_OK;
        // A refused send on a live connection is Failed, as trying again would not help; on a dead
        // one it is Unavailable.
        return {broken_ ? DbStatus::Unavailable : DbStatus::Failed, Trimmed(PQerrorMessage(conn_)), {}};
    }

    // Every result of the statement sent; the first failure, or the rows of the last result.
    DbResult Collect(DbClock::time_point deadline) {
        DbResult outcome;
        bool failed = false;
        for (;;) {
            // PQgetResult would block without a limit while libpq is busy, so input is awaited
            // here, under the deadline, until a whole result has arrived.
            while (PQisBusy(conn_)) {
                const int ready = WaitFor(PQsocket(conn_), POLLIN, deadline);
                if (ready <= 0 || !PQconsumeInput(conn_)) {
                    // The server did not answer in time, or the connection broke: this connection
                    // is not used again, whatever the server still does with the statement (its
                    // own statement time limit ends that).
                    broken_ = true;
                    return {
                        DbStatus::Unavailable,
                        ready == 0 ? "the database did not answer in time" : Trimmed(PQerrorMessage(conn_)),
                        {}};
                }
            }
            PGresult* result = PQgetResult(conn_);
            // Null marks the end of the statement's results. The loop goes on to this point even
            // after a failure, or the connection could not take another statement.
            if (!result) break;
            const auto status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK && !failed) {
                // Drops the rows of an earlier result, so the last one wins.
                outcome.rows.clear();
                const int rows = PQntuples(result);
                const int columns = PQnfields(result);
                outcome.rows.reserve(static_cast<std::size_t>(rows));
                for (int r = 0; r < rows; ++r) {
                    std::vector<DbValue> values;
                    values.reserve(static_cast<std::size_t>(columns));
                    for (int c = 0; c < columns; ++c) values.push_back(Value(result, r, c));
                    outcome.rows.emplace_back(std::move(values));
                }
            } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
                       status != PGRES_EMPTY_QUERY && !failed) {
                failed = true;
                // The status and the message are taken before PQclear, which frees the strings
                // they come from.
                outcome.status = StatusOf(PQresultErrorField(result, PG_DIAG_SQLSTATE));
                outcome.error = Trimmed(PQresultErrorMessage(result));
                outcome.rows.clear();
            }
            PQclear(result);
        }
        if (PQstatus(conn_) != CONNECTION_OK) {
            broken_ = true;
            // A success or plain failure on a connection that was then lost becomes Unavailable; a
            // Conflict stays, as the server had already decided it.
            if (outcome.Ok() || outcome.status == DbStatus::Failed) {
                outcome.status = DbStatus::Unavailable;
                if (outcome.error.empty()) outcome.error = Trimmed(PQerrorMessage(conn_));
            }
        }
        return outcome;
    }

    PGconn* conn_;
    bool broken_ = false;
    std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
};

}  // namespace

std::unique_ptr<DbConnection> OpenPostgresConnection(const std::string& url, DbClock::time_point deadline,
                                                     std::chrono::milliseconds statementTimeout,
                                                     std::string* error) {
    // Defaults first; what the URL says wins (libpq lets later values override earlier ones,
    // and the URL is expanded in place of dbname).
    const char* keywords[] = {
        "application_name", "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {"quillora-services", "1", "10", "5", "3", "10000", url.c_str(), nullptr};
    PGconn* conn = PQconnectStartParams(keywords, values, 1);
    // Serves while conn is still a bare pointer. `why` is already a copy when PQfinish frees
    // libpq's message, and PQfinish accepts the null of a failed allocation.
    const auto fail = [&](const std::string& why) -> std::unique_ptr<DbConnection> {
        if (error) *error = "cannot connect to PostgreSQL: " + why;
        PQfinish(conn);
        return nullptr;
    };
    if (!conn) return fail("out of memory");
    if (PQstatus(conn) == CONNECTION_BAD) return fail(Trimmed(PQerrorMessage(conn)));
    // libpq's rule for a new connection: wait until the socket is writable before the first
    // PQconnectPoll.
    auto polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED) return fail(Trimmed(PQerrorMessage(conn)));
        // The socket is asked for on each round, as libpq may open another one while it tries
        // further addresses.
        const int ready =
            WaitFor(PQsocket(conn), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline);
        if (ready == 0) return fail("no answer in time");
        if (ready < 0) return fail(std::strerror(errno));
        polling = PQconnectPoll(conn);
    }
    // Notices (a table that already exists, and the like) are the server talking to a person.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // From here the object owns conn, so a failed setup closes it by returning and must not go
    // through fail as well.
    auto connection = std::make_unique<PostgresConnection>(conn);
    // The server reads a bare number as milliseconds: a limit of 5 seconds is sent as 5000, and 0
    // would switch the limit off.
    const auto limit = connection->Execute(
        "SET statement_timeout = " + std::to_string(statementTimeout.count()) + "; SET TIME ZONE 'UTC'",
        deadline);
    if (!limit.Ok()) {
        if (error) *error = "cannot set up the PostgreSQL session: " + limit.error;
        return nullptr;
    }
    return connection;
}

}  // namespace quillora::services
