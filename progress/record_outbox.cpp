/*
 * Keeps records in SQLite from before their first sending until the service has answered for them.
 * Add writes a row, the caller sends what Due hands out, OutcomeOf turns the reply into an
 * outcome, and Report deletes the row or sets when it may go again. Two columns steer this:
 * next_at, the earliest time of the next sending, and needs_token, which holds a row back until
 * TokenChanged or NoteToken frees it. Open has to succeed first; until then db_ is null and the
 * queue methods return empty-handed.
 */
#include "progress/record_outbox.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "progress/sqlite_file.hpp"

namespace quillora {

namespace {

// AUTOINCREMENT keeps the id of a deleted row from being given out again, so a late Report for a
// dropped record cannot touch a newer one. Rising ids are also the order of arrival that Due and
// the trimming in Add sort by.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS records(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  module_id TEXT NOT NULL,
  sentence_no INTEGER NOT NULL,
  body TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  queued_at REAL NOT NULL,
  next_at REAL NOT NULL,
  needs_token INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS records_due ON records(needs_token, next_at);
CREATE TABLE IF NOT EXISTS facts(name TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

}  // namespace

struct RecordOutbox::Db : SqliteFile {};

RecordOutbox::Outcome RecordOutbox::OutcomeOf(long status, bool transportFailed) {
    if (transportFailed || status == 0) return Outcome::TryLater;
    if (status >= 200 && status < 300) return Outcome::Stored;
    if (status == 401 || status == 403) return Outcome::NeedsToken;
    // Too many requests, or a request the server ran out of time for: the same record may
    // well go through later.
    if (status == 408 || status == 425 || status == 429 || status >= 500) return Outcome::TryLater;
    // Left for this line are the codes not named above, for example 302, 404 or 409.
    return Outcome::Refused;
}

RecordOutbox::RecordOutbox(std::filesystem::path dataDir, std::function<void(std::string_view)> log,
                           std::function<double()> random)
    : path_(std::move(dataDir) / FileName), log_(std::move(log)), random_(std::move(random)) {
    if (!random_) {
        // The engine sits behind a shared pointer because std::function needs a copyable callable
        // and this lambda's own members are const; drawing a number has to advance the engine.
        random_ = [engine = std::make_shared<std::minstd_rand>(std::random_device{}())] {
            return std::uniform_real_distribution<double>(0, 1)(*engine);
        };
    }
}

RecordOutbox::~RecordOutbox() = default;

bool RecordOutbox::Usable() const { return db_ != nullptr; }

void RecordOutbox::Fault(std::string_view what) const {
    if (log_) log_(std::string("learning records: ") + std::string(what));
}

bool RecordOutbox::Open() {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    auto db = std::make_unique<Db>();
    if (std::string why = db->Open(path_); !why.empty()) {
        Fault("the queue cannot be opened: " + why);
        return false;
    }
    // SQLite reads the file lazily, so damage shows at these first statements and not in Open.
    if (!db->Exec("PRAGMA journal_mode=WAL") || !db->Exec("PRAGMA synchronous=NORMAL") || !db->Exec(Schema)) {
        // Records that cannot be read are lost either way; a queue that works is worth more.
        Fault("the queue was damaged (" + db->Error() + "); it is started anew");
        // The connection must be closed before its files go, and the -wal file goes too, since
        // SQLite could otherwise take its old pages for part of the new database.
        db.reset();
        for (const char* extra : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + extra, ec);
        db = std::make_unique<Db>();
        if (!db->Open(path_).empty() || !db->Exec("PRAGMA journal_mode=WAL") || !db->Exec(Schema))
            return false;
    }
    // Set last: after a failed Open the member is still null, and Usable() tells so.
    db_ = std::move(db);
    return true;
}

double RecordOutbox::RetryDelay(int attempts) const {
    // 1, 2, 4, … s up to 5 min, each wait between half and all of that (full jitter would
    // send at once half the time; a crowd of apps back from an outage spreads out either way).
    const double ceiling =
        std::min(LongestRetrySeconds, FirstRetrySeconds * std::pow(2.0, std::max(0, attempts - 1)));
    // Attempt 1 gives a ceiling of 1 s and a wait of 0.5 to 1 s; attempt 4 gives 8 s and 4 to 8 s;
    // from attempt 10 on (512 s) the cap of 300 s holds, so 150 to 300 s.
    return ceiling * (0.5 + 0.5 * random_());
}

std::optional<std::int64_t> RecordOutbox::Add(std::string moduleId, std::int32_t sentenceNo, std::string body,
                                              double now, double sendingFor) {
    if (db_ == nullptr) return std::nullopt;
    Statement insert(
        db_->handle,
        "INSERT INTO records(module_id, sentence_no, body, queued_at, next_at) VALUES(?,?,?,?,?)");
    insert.Bind(1, moduleId)
        .Bind(2, std::int64_t{sentenceNo})
        .Bind(3, body)
        .Bind(4, now)
        .Bind(5, now + std::max(0.0, sendingFor));
    if (!insert.Run()) {
        Fault("a record could not be queued: " + db_->Error());
        return std::nullopt;
    }
    // Read before anything else is inserted on this connection, as SQLite keeps the id of the
    // latest insert alone.
    const std::int64_t id = sqlite3_last_insert_rowid(db_->handle);
    Statement count(db_->handle, "SELECT COUNT(*) FROM records");
    const std::int64_t queued = count.Row() ? count.Int(0) : 0;
    // With 1001 rows the one with the smallest id goes. The new record has the largest id, so it
    // stays; the dropped one may be waiting for a token or even be under way, and its later Report
    // then matches no row.
    if (queued > MaxQueued) {
        Statement drop(db_->handle,
                       "DELETE FROM records WHERE id IN (SELECT id FROM records ORDER BY id LIMIT ?)");
        drop.Bind(1, queued - MaxQueued);
        drop.Run();
        Fault("more than " + std::to_string(MaxQueued) + " records waited; the oldest " +
              std::to_string(queued - MaxQueued) + " were dropped");
    }
    return id;
}

std::vector<RecordOutbox::Entry> RecordOutbox::Due(double now, int limit) const {
    std::vector<Entry> out;
    if (db_ == nullptr) return out;
    // A clock set back would leave waits far in the future: none waits longer than the
    // longest retry from now.
    Statement s(
        db_->handle,
        "SELECT id, module_id, sentence_no, body, attempts, queued_at FROM records WHERE needs_token = 0 "
        "AND (next_at <= ?1 OR next_at > ?1 + ?2) ORDER BY id LIMIT ?3");
    // With now = 1000, a next_at of 990 is due, 1200 waits, and 1400 is due because it lies past
    // 1300. A negative limit becomes 0, since SQLite would read it as no limit. Nothing is marked
    // here: a record stays due until Report or a deletion changes that.
    s.Bind(1, now).Bind(2, LongestRetrySeconds).Bind(3, std::int64_t{std::max(0, limit)});
    while (s.Row()) {
        out.push_back({s.Int(0), s.Text(1), static_cast<std::int32_t>(s.Int(2)), s.Text(3),
                       static_cast<int>(s.Int(4)), s.Real(5)});
    }
    return out;
}

std::optional<double> RecordOutbox::NextDue(double now) const {
    if (db_ == nullptr) return std::nullopt;
    Statement s(db_->handle, "SELECT MIN(next_at) FROM records WHERE needs_token = 0");
    // MIN over no rows still yields one row, holding NULL, so the NULL test is what finds an empty
    // queue.
    if (!s.Row() || s.Null(0)) return std::nullopt;
    const double next = s.Real(0);
    // With now = 1000, a next of 1012 gives 12, while 990 (overdue) and 1400 (past the longest
    // wait, which Due also hands out) give 0.
    return next > now + LongestRetrySeconds ? 0.0 : std::max(0.0, next - now);
}

void RecordOutbox::Report(std::int64_t id, Outcome outcome, double now, std::string_view why) {
    if (db_ == nullptr) return;
    switch (outcome) {
        case Outcome::Stored: {
            Statement s(db_->handle, "DELETE FROM records WHERE id = ?");
            s.Bind(1, id).Run();
            return;
        }
        case Outcome::Refused: {
            Statement s(db_->handle, "DELETE FROM records WHERE id = ?");
            s.Bind(1, id).Run();
            Fault("a record was refused and dropped (" + std::string(why) + ")");
            return;
        }
        case Outcome::NeedsToken: {
            // next_at can stay as it is: Due and NextDue skip the row while needs_token is set,
            // and TokenChanged sets a new time.
            Statement s(db_->handle,
                        "UPDATE records SET needs_token = 1, attempts = attempts + 1 WHERE id = ?");
            s.Bind(1, id).Run();
            return;
        }
        case Outcome::TryLater: {
            Statement a(db_->handle, "SELECT attempts FROM records WHERE id = ?");
            a.Bind(1, id);
            // The count is raised before the wait is worked out: a stored 2 becomes 3, and the
            // next sending comes 2 to 4 s from now. If the row is gone, the update below matches
            // nothing.
            const int attempts = a.Row() ? static_cast<int>(a.Int(0)) + 1 : 1;
            Statement s(db_->handle, "UPDATE records SET attempts = ?, next_at = ? WHERE id = ?");
            s.Bind(1, std::int64_t{attempts}).Bind(2, now + RetryDelay(attempts)).Bind(3, id).Run();
            return;
        }
    }
}

void RecordOutbox::TokenChanged(double now) {
    if (db_ == nullptr) return;
    Statement s(db_->handle, "UPDATE records SET needs_token = 0, next_at = ? WHERE needs_token = 1");
    s.Bind(1, now).Run();
}

bool RecordOutbox::NoteToken(std::string_view arrival, double now) {
    if (db_ == nullptr || arrival.empty()) return false;
    Statement seen(db_->handle, "SELECT value FROM facts WHERE name = 'token'");
    if (seen.Row() && seen.Text(0) == arrival) return false;
    // Records are freed before the name is kept. Should the app stop between the two, the next
    // start sees the name as new and frees them again; the other way round they would go on
    // waiting.
    TokenChanged(now);
    Statement keep(db_->handle, "INSERT OR REPLACE INTO facts(name, value) VALUES('token', ?)");
    keep.Bind(1, arrival).Run();
    return true;
}

std::size_t RecordOutbox::Count() const {
    if (db_ == nullptr) return 0;
    Statement s(db_->handle, "SELECT COUNT(*) FROM records");
    return s.Row() ? static_cast<std::size_t>(s.Int(0)) : 0;
}

std::optional<double> RecordOutbox::OldestQueuedAt() const {
    if (db_ == nullptr) return std::nullopt;
    // Retries leave queued_at alone, so this is the age since Add, with records that wait for a
    // token counted in.
    Statement s(db_->handle, "SELECT MIN(queued_at) FROM records");
    if (!s.Row() || s.Null(0)) return std::nullopt;
    return s.Real(0);
}

}  // namespace quillora
