/*
 * Keeps scored takes and their words in an SQLite file, with copies of the recordings in a folder
 * beside it, and answers history and statistics from the rows. The state it all hangs on is db_:
 * while it is null, Add refuses and the queries return empty results. Open checks, migrates and
 * sweeps the store and has to come before Attach, which accepts only a file already at the current
 * schema. Add stages the recording, writes the rows in one transaction, then trims old recordings
 * while their rows stay. Days travel as keys such as 20240301, so number order is calendar order.
 */
#include "progress/progress_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "platform/core/files.hpp"
#include "progress/sqlite_file.hpp"
#include "ui/score_level.hpp"

namespace quillora {

namespace {

namespace fs = std::filesystem;

// Each step brings the store from the version before it to its own; never changed once shipped.
constexpr const char* Migrations[] = {
    // 1: takes, their words, and the recordings kept of them.
    R"sql(
CREATE TABLE takes(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  lesson_id TEXT NOT NULL DEFAULT '',
  module_id TEXT NOT NULL DEFAULT '',
  sentence_no INTEGER NOT NULL DEFAULT 0,
  day INTEGER NOT NULL DEFAULT 0,
  text TEXT NOT NULL,
  score REAL NOT NULL,
  taken_at TEXT NOT NULL,
  local_day INTEGER NOT NULL,
  seconds REAL NOT NULL,
  audio TEXT,
  audio_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX takes_by_sentence ON takes(lesson_id, sentence_no, text, day, id);
CREATE INDEX takes_by_local_day ON takes(local_day);
CREATE INDEX takes_with_audio ON takes(id) WHERE audio IS NOT NULL;
CREATE TABLE take_words(
  take_id INTEGER NOT NULL REFERENCES takes(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  word TEXT NOT NULL,
  score REAL NOT NULL
);
CREATE INDEX take_words_by_take ON take_words(take_id);
)sql",
};
// A new migration step does not build until SchemaVersion is raised with it, so Migrate can index
// the array by version without running past its end.
static_assert(std::size(Migrations) == ProgressStore::SchemaVersion);

// A lesson kind's takes share a row's marks; the daily sentence is its own.
constexpr const char* LessonKinds = "kind IN ('single','follow-read','role-play')";

// Zero padding gives a fixed width, such as "2024-03-01 07:05:09", so for four-digit years the
// stored texts sort in time order.
std::string MomentText(const LocalMoment& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                  m.minute, m.second);
    return text;
}

// Splits a key by its decimal digits: 20240301 / 10000 is 2024, 20240301 / 100 % 100 is 3, and
// 20240301 % 100 is 1. The key must name a real calendar date.
std::chrono::sys_days DaysOf(std::int32_t key) {
    using namespace std::chrono;
    return sys_days{year{key / 10000} / month{static_cast<unsigned>(key / 100 % 100)} /
                    day{static_cast<unsigned>(key % 100)}};
}

// The inverse of DaysOf: 2024 * 10000 + 3 * 100 + 1 gives 20240301.
std::int32_t KeyOf(std::chrono::sys_days days) {
    const std::chrono::year_month_day ymd{days};
    return static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(ymd.day()));
}

// Binds the columns that name a sentence, in the order of SentenceWhere.
constexpr const char* SentenceWhere =
    "lesson_id = ?1 AND sentence_no = ?2 AND text = ?3 AND day = ?4 AND "
    "(kind = 'daily') = (?5 = 1)";
// These values have to mirror what Add stores: a daily sentence has an empty lesson id and its own
// day, a lesson's sentence has its lesson id and day 0. If the two drift apart, lookups stop
// matching the rows.
void BindSentence(Statement& s, const SentenceKey& k) {
    s.Bind(1, k.Daily() ? std::string_view{} : std::string_view{k.lessonId})
        .Bind(2, std::int64_t{k.no})
        .Bind(3, k.text)
        .Bind(4, std::int64_t{k.Daily() ? k.day : 0})
        .Bind(5, std::int64_t{k.Daily() ? 1 : 0});
}

// Searches by TakeKindName, so the spellings live in one place; a new kind has to join this list,
// or its rows read back as nullopt.
std::optional<TakeKind> KindFrom(std::string_view name) {
    for (TakeKind k : {TakeKind::Single, TakeKind::FollowRead, TakeKind::RolePlay, TakeKind::Daily}) {
        if (TakeKindName(k) == name) return k;
    }
    return std::nullopt;
}

// Copies `from` to `to` as a file only the user can read; false (and nothing left) on failure.
bool CopyPrivate(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes a name already taken a failure instead of an overwrite, and mode 0600 is set at
    // creation, so the copy is at no moment readable by other users.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may accept less than it was given, so the rest is offered again: after 65536 bytes
        // read and 40000 written, the next call starts at offset 40000 with 25536 left.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // A delayed write error can surface only at close, so its result decides too whether the copy
    // counts as complete.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

}  // namespace

// These names are stored in the kind column and repeated in the SQL conditions above, so changing
// one would cut existing rows off from their queries.
std::string_view TakeKindName(TakeKind kind) {
    switch (kind) {
        case TakeKind::Single:
            return "single";
        case TakeKind::FollowRead:
            return "follow-read";
        case TakeKind::RolePlay:
            return "role-play";
        case TakeKind::Daily:
            return "daily";
    }
    return "single";
}

// Goes through real days, so month and year ends come out right: 20240301 with -1 gives 20240229,
// where plain subtraction on the key would give 20240300.
std::int32_t AddDays(std::int32_t dayKey, int days) {
    return KeyOf(DaysOf(dayKey) + std::chrono::days{days});
}

struct ProgressStore::Db : SqliteFile {};

// Touches no disk; Open or Attach must succeed before the store is usable. The path is built from
// the member dataDir_, since the parameter has been moved from by then, so dataDir_ must stay
// declared before path_.
ProgressStore::ProgressStore(fs::path dataDir, std::function<void(std::string_view)> log)
    : dataDir_(std::move(dataDir)), path_(dataDir_ / FileName), log_(std::move(log)) {}

// Defined here, where Db is a complete type, because destroying db_ needs its definition.
ProgressStore::~ProgressStore() = default;

// False before Open or Attach, after either has failed, and for a store written by a newer
// version, which Migrate closes again.
bool ProgressStore::Usable() const { return db_ != nullptr; }

void ProgressStore::Fault(std::string_view what) {
    if (log_) log_(std::string("progress: ") + std::string(what));
}

// The exchange empties the notice, so each one is handed out once.
std::optional<std::string> ProgressStore::TakeNotice() { return std::exchange(notice_, std::nullopt); }

// The new connection reaches db_ only once it has opened; the callers reset db_ beforehand, so a
// failure leaves it null and the store unusable.
bool ProgressStore::OpenFile() {
    auto db = std::make_unique<Db>();
    if (std::string why = db->Open(path_); !why.empty()) {
        Fault("the store cannot be opened: " + why);
        return false;
    }
    db_ = std::move(db);
    return true;
}

// The connection is closed before its file is renamed. The -wal and -shm files are removed because
// SQLite finds them by the database's name, and the new file is about to take that name.
void ProgressStore::SetAside(std::string_view why) {
    db_.reset();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const fs::path broken = path_.string() + ".broken-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path_, broken, ec);
    for (const char* extra : {"-wal", "-shm"}) fs::remove(path_.string() + extra, ec);
    Fault("the store was damaged (" + std::string(why) + "); it was moved to " + broken.filename().string() +
          " and a new one started");
    notice_ = "練習紀錄損毀，已重新開始記錄";
}

// Returns false when the file could not be read or upgraded, which Open treats as damage. True
// does not promise a usable store: after a newer version was found db_ is null, and the caller has
// to look at it.
bool ProgressStore::Migrate() {
    int version = 0;
    {
        Statement s(db_->handle, "PRAGMA user_version");
        if (!s.Row()) return false;
        version = static_cast<int>(s.Int(0));
    }
    if (version > SchemaVersion) {
        // A later build's store: left as it is, and not used by this one.
        newer_ = true;
        Fault("the store was written by a newer version of the app; progress is not kept this time");
        db_.reset();
        // True on purpose: false would make Open set the newer store aside as damaged and start an
        // empty one in its place.
        return true;
    }
    // Migrations[v] leads from version v to v + 1. A new file reports user_version 0, so it runs
    // Migrations[0] and ends at 1; a file already at SchemaVersion skips the loop.
    for (int v = version; v < SchemaVersion; ++v) {
        if (!db_->Exec("BEGIN IMMEDIATE")) return false;
        const std::string bump = "PRAGMA user_version = " + std::to_string(v + 1);
        // The version number is raised in the same transaction as the schema change, so an
        // interrupted step leaves the old version with the old tables and can simply run again.
        if (!db_->Exec(Migrations[v]) || !db_->Exec(bump.c_str()) || !db_->Exec("COMMIT")) {
            db_->Exec("ROLLBACK");
            return false;
        }
    }
    return true;
}

// WAL lets one connection read while another commits, which the keeper's separate reader and
// writer rely on. With synchronous=NORMAL a commit in WAL mode does not wait for the disk: a power
// cut may lose the latest takes but does not corrupt the file. SQLite keeps foreign key
// enforcement per connection, so both Open and Attach must call this.
bool ProgressStore::SetUpConnection() {
    return db_->Exec("PRAGMA journal_mode=WAL") && db_->Exec("PRAGMA synchronous=NORMAL") &&
           db_->Exec("PRAGMA foreign_keys=ON");
}

bool ProgressStore::Open() {
    db_.reset();
    newer_ = false;
    Files::CreatePrivateDirectory(dataDir_);
    // The first round may find a damaged file and set it aside; the second then starts on a new
    // one. If that fails as well, Open gives up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A file that cannot be opened at all is not set aside, since that says nothing about its
        // contents.
        if (!OpenFile()) return false;
        // A file that is no database, or a damaged one, shows here.
        bool sound = SetUpConnection();
        std::string why = sound ? "" : db_->Error();
        if (sound) {
            // quick_check gives a single row "ok" when it finds nothing wrong; the argument 1
            // stops it at the first problem.
            Statement check(db_->handle, "PRAGMA quick_check(1)");
            sound = check.Row() && check.Text(0) == "ok";
            if (!sound) why = "its check failed";
        }
        if (sound && Migrate()) break;
        if (sound) why = db_ != nullptr ? db_->Error() : "migration failed";
        SetAside(why);
        if (attempt == 1) return false;
    }
    // Reached with a null db_ when the store is from a newer version. Returning before the sweep
    // leaves that store's recordings alone.
    if (db_ == nullptr) return false;
    Files::CreatePrivateDirectory(dataDir_ / TakesFolder);
    // After a damaged store was set aside, the new one has no rows, so the sweep also empties the
    // folder of the old recordings; new ids start at 1 again and would otherwise meet old file
    // names.
    SweepOrphans();
    return true;
}

// A second connection to a store that Open has already prepared. It neither creates, migrates,
// checks nor sweeps: a sweep here could delete a recording that another connection has staged but
// not yet committed.
bool ProgressStore::Attach() {
    db_.reset();
    if (!fs::exists(path_) || !OpenFile()) return false;
    bool ready = SetUpConnection();
    if (ready) {
        Statement s(db_->handle, "PRAGMA user_version");
        ready = s.Row() && s.Int(0) == SchemaVersion;
    }
    if (!ready) {
        Fault("the store could not be opened for writing");
        db_.reset();
    }
    return ready;
}

// Collects the file names the rows still mention and deletes the rest of the folder, staged
// ".new-" copies included. It must not run while a take is being added, because that take's file
// has no committed row yet; the keeper opens its reader before the writer starts and stops the
// writer before clearing.
void ProgressStore::SweepOrphans() {
    // A recording written just before the app stopped, whose row never went in.
    std::set<std::string> kept;
    {
        Statement s(db_->handle, "SELECT audio FROM takes WHERE audio IS NOT NULL");
        while (s.Row()) kept.insert(s.Text(0));
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir_ / TakesFolder, ec)) {
        if (!kept.count(entry.path().filename().string())) fs::remove(entry.path(), ec);
    }
}

bool ProgressStore::Add(const TakeRecord& take) {
    if (db_ == nullptr) return false;
    // Each failure is logged, but the learner's notice is set only for the first one in this
    // object's life.
    auto fail = [this](std::string_view why) {
        Fault(std::string("a take could not be kept: ") + std::string(why));
        if (!noticeGiven_) notice_ = "無法儲存練習紀錄";
        noticeGiven_ = true;
        return false;
    };
    // The recording goes in under a name no row has, and is named for its row inside the same
    // transaction, so the two go in together or not at all.
    std::optional<fs::path> staged;
    std::int64_t audioBytes = 0;
    // The copy is made before the transaction begins, so the database's write lock is not held
    // while a long recording is read and written.
    if (take.audio) {
        std::random_device random;
        staged = dataDir_ / TakesFolder / (".new-" + std::to_string(random()) + ".wav");
        if (!CopyPrivate(*take.audio, *staged)) return fail("its recording could not be copied");
        std::error_code ec;
        audioBytes = static_cast<std::int64_t>(fs::file_size(*staged, ec));
    }
    auto discard = [&staged] {
        std::error_code ec;
        if (staged) fs::remove(*staged, ec);
    };
    if (!db_->Exec("BEGIN IMMEDIATE")) {
        discard();
        return fail(db_->Error());
    }
    // Undoes both halves: the rows through ROLLBACK and the file through discard, which removes
    // whatever staged names at that moment.
    auto rollback = [&](std::string_view why) {
        db_->Exec("ROLLBACK");
        discard();
        return fail(why);
    };
    const SentenceKey& k = take.sentence;
    Statement insert(db_->handle,
                     "INSERT INTO takes(kind, lesson_id, module_id, sentence_no, day, text, score, taken_at, "
                     "local_day, seconds, audio_bytes) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    insert.Bind(1, TakeKindName(k.kind))
        .Bind(2, k.Daily() ? std::string_view{} : std::string_view{k.lessonId})
        .Bind(3, k.Daily() ? std::string_view{} : std::string_view{k.moduleId})
        .Bind(4, std::int64_t{k.no})
        .Bind(5, std::int64_t{k.Daily() ? k.day : 0})
        .Bind(6, k.text)
        .Bind(7, static_cast<double>(take.score))
        .Bind(8, MomentText(take.takenAt))
        .Bind(9, std::int64_t{take.takenAt.DayKey()})
        .Bind(10, take.seconds)
        .Bind(11, audioBytes);
    if (!insert.Run()) return rollback(db_->Error());
    // Read before the words go in, because each later insert changes SQLite's last row id.
    const std::int64_t id = sqlite3_last_insert_rowid(db_->handle);
    Statement word(db_->handle, "INSERT INTO take_words(take_id, position, word, score) VALUES(?,?,?,?)");
    for (std::size_t i = 0; i < take.words.size(); ++i) {
        word.Reset()
            .Bind(1, id)
            .Bind(2, static_cast<std::int64_t>(i))
            .Bind(3, take.words[i].word)
            .Bind(4, static_cast<double>(take.words[i].score));
        if (!word.Run()) return rollback(db_->Error());
    }
    if (staged) {
        // AUTOINCREMENT does not reuse an id within a store, so a name such as "42.wav" cannot
        // belong to an earlier take whose row is gone.
        const std::string name = std::to_string(id) + ".wav";
        std::error_code ec;
        fs::rename(*staged, dataDir_ / TakesFolder / name, ec);
        if (ec) return rollback("its recording could not be named: " + ec.message());
        // From here on a rollback has to delete the file under its final name; left at the old
        // name, discard would miss it.
        staged = dataDir_ / TakesFolder / name;
        Statement named(db_->handle, "UPDATE takes SET audio = ? WHERE id = ?");
        named.Bind(1, name).Bind(2, id);
        if (!named.Run()) return rollback(db_->Error());
    }
    if (!db_->Exec("COMMIT")) return rollback(db_->Error());
    // Runs after the commit, so trouble while trimming cannot cost the take just stored. A take
    // without a recording adds nothing to trim.
    if (take.audio) DropExtraAudio(k);
    return true;
}

// Gathers recordings to drop by two rules, the newest few per sentence and the total size, and
// changes rows only after both reads are done. A recording caught by both rules is listed twice;
// its second turn finds nothing left to remove.
void ProgressStore::DropExtraAudio(const SentenceKey& sentence) {
    std::vector<std::pair<std::int64_t, std::string>> drop;
    {
        // SQLite accepts OFFSET only after a LIMIT, and -1 means no limit: the newest
        // KeptTakesPerSentence recordings are skipped and the older ones returned.
        Statement s(db_->handle, std::string("SELECT id, audio FROM takes WHERE ") + SentenceWhere +
                                     " AND audio IS NOT NULL ORDER BY id DESC LIMIT -1 OFFSET " +
                                     std::to_string(KeptTakesPerSentence));
        BindSentence(s, sentence);
        while (s.Row()) drop.emplace_back(s.Int(0), s.Text(1));
    }
    {
        // The oldest recordings go first once all of them together pass the cap.
        Statement total(db_->handle,
                        "SELECT COALESCE(SUM(audio_bytes), 0) FROM takes WHERE audio IS NOT NULL");
        std::int64_t bytes = total.Row() ? total.Int(0) : 0;
        Statement oldest(db_->handle,
                         "SELECT id, audio, audio_bytes FROM takes WHERE audio IS NOT NULL ORDER BY id ASC");
        // With a cap of 100 and recordings of 40, 40 and 50 from oldest to newest, the sum is 130;
        // dropping the first leaves 90 and the loop ends.
        while (bytes > audioCap_ && oldest.Row()) {
            drop.emplace_back(oldest.Int(0), oldest.Text(1));
            bytes -= oldest.Int(2);
        }
    }
    for (const auto& [id, name] : drop) {
        // The row lets go of the file before the file is deleted. If the app stops in between, a
        // stray file remains for SweepOrphans, not a row naming a missing recording; if the update
        // fails, the file stays.
        Statement gone(db_->handle, "UPDATE takes SET audio = NULL, audio_bytes = 0 WHERE id = ?");
        gone.Bind(1, id);
        if (!gone.Run()) continue;
        std::error_code ec;
        fs::remove(dataDir_ / TakesFolder / name, ec);
    }
}

// Newest first. A negative limit is raised to 0, because SQLite would take it as no limit.
std::vector<StoredTake> ProgressStore::History(const SentenceKey& sentence, int limit) const {
    std::vector<StoredTake> out;
    if (db_ == nullptr) return out;
    Statement s(db_->handle,
                std::string("SELECT id, score, taken_at, local_day, seconds, audio FROM takes WHERE ") +
                    SentenceWhere + (sentence.Daily() ? "" : std::string(" AND ") + LessonKinds) +
                    " ORDER BY id DESC LIMIT " + std::to_string(std::max(0, limit)));
    BindSentence(s, sentence);
    while (s.Row()) {
        StoredTake t;
        t.id = s.Int(0);
        t.score = static_cast<float>(s.Real(1));
        t.takenAt = s.Text(2);
        t.dayKey = static_cast<std::int32_t>(s.Int(3));
        t.seconds = s.Real(4);
        if (!s.Null(5)) {
            const fs::path file = dataDir_ / TakesFolder / s.Text(5);
            std::error_code ec;
            // A recording is offered only if its file is there now; otherwise the take is still
            // listed, with its score but without audio.
            if (fs::is_regular_file(file, ec)) t.audio = file;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Ids grow in the order takes are stored, so MAX(id) picks the newest take of each group: scores
// 60, 90 and then 75 for one sentence give 75, not the best.
std::vector<ProgressStore::RowScore> ProgressStore::LastScores(std::string_view lessonId) const {
    std::vector<RowScore> out;
    if (db_ == nullptr || lessonId.empty()) return out;
    // The newest take of each (no, text) of the lesson. Only a lesson's takes have a lesson id
    // and no day, so the sentence index answers alone, without reading a row for its kind.
    Statement s(db_->handle,
                "SELECT sentence_no, text, score FROM takes WHERE id IN (SELECT MAX(id) "
                "FROM takes WHERE lesson_id = ? AND day = 0 GROUP BY sentence_no, text)");
    s.Bind(1, lessonId);
    while (s.Row())
        out.push_back({static_cast<std::int32_t>(s.Int(0)), s.Text(1), static_cast<float>(s.Real(2))});
    return out;
}

// Both ends are included. Each day carries its best score, and days without takes are left out,
// not returned as zero.
std::vector<PractisedDay> ProgressStore::PractisedDays(std::int32_t fromKey, std::int32_t toKey) const {
    std::vector<PractisedDay> out;
    if (db_ == nullptr) return out;
    Statement s(db_->handle,
                "SELECT local_day, MAX(score) FROM takes WHERE local_day BETWEEN ? AND ? GROUP BY local_day "
                "ORDER BY local_day");
    s.Bind(1, std::int64_t{fromKey}).Bind(2, std::int64_t{toKey});
    while (s.Row()) out.push_back({static_cast<std::int32_t>(s.Int(0)), static_cast<float>(s.Real(1))});
    return out;
}

// Walks back from today, counting days as long as each is the one expected, and stops at the first
// gap.
int ProgressStore::Streak(std::int32_t todayKey) const {
    if (db_ == nullptr) return 0;
    // Days practised, newest first, up to today: a clock set back leaves later days out.
    Statement s(db_->handle,
                "SELECT DISTINCT local_day FROM takes WHERE local_day <= ? ORDER BY local_day DESC");
    s.Bind(1, std::int64_t{todayKey});
    int streak = 0;
    std::int32_t expect = todayKey;
    bool first = true;
    while (s.Row()) {
        const auto day = static_cast<std::int32_t>(s.Int(0));
        // A streak not yet kept up today still counts until the day is over.
        if (first && day != todayKey) expect = AddDays(todayKey, -1);
        first = false;
        if (day != expect) break;
        ++streak;
        expect = AddDays(expect, -1);
    }
    return streak;
}

ProgressSummary ProgressStore::Summary(std::int32_t todayKey) const {
    ProgressSummary out;
    if (db_ == nullptr) return out;
    out.streak = Streak(todayKey);
    {
        Statement s(db_->handle,
                    "SELECT COUNT(DISTINCT local_day) FROM takes WHERE local_day BETWEEN ? AND ?");
        // Dropping the last two digits gives the month: 20240315 becomes the range 20240301 to
        // 20240331. An end of 31 suits shorter months too, as no take has a day that does not
        // exist.
        s.Bind(1, std::int64_t{todayKey / 100 * 100 + 1}).Bind(2, std::int64_t{todayKey / 100 * 100 + 31});
        if (s.Row()) out.daysThisMonth = static_cast<int>(s.Int(0));
    }
    {
        // A daily take has no lesson and a lesson's take no day, so these four tell every
        // sentence apart, and the sentence index answers without sorting.
        Statement s(db_->handle,
                    "SELECT COUNT(*) FROM (SELECT 1 FROM takes GROUP BY lesson_id, sentence_no, text, day)");
        if (s.Row()) out.sentencesPractised = static_cast<int>(s.Int(0));
    }
    {
        Statement s(db_->handle, "SELECT COUNT(*) FROM takes WHERE local_day BETWEEN ? AND ?");
        // Today and the six days before it, not a calendar week: for 20240303 the range begins at
        // 20240226.
        s.Bind(1, std::int64_t{AddDays(todayKey, -6)}).Bind(2, std::int64_t{todayKey});
        if (s.Row()) out.takesThisWeek = static_cast<int>(s.Int(0));
    }
    {
        Statement s(db_->handle, "SELECT COUNT(*) FROM takes");
        if (s.Row()) out.takes = static_cast<int>(s.Int(0));
    }
    return out;
}

std::vector<DayMean> ProgressStore::DailyMeans(std::int32_t todayKey, int days) const {
    std::vector<DayMean> out;
    if (db_ == nullptr) return out;
    Statement s(db_->handle,
                "SELECT local_day, AVG(score), COUNT(*) FROM takes WHERE local_day BETWEEN ? AND ? GROUP BY "
                "local_day ORDER BY local_day");
    // The range includes today, hence the minus one: 7 days up to 20240307 begin at 20240301. Zero
    // or fewer days count as 1, which is today alone.
    s.Bind(1, std::int64_t{AddDays(todayKey, -(std::max(1, days) - 1))}).Bind(2, std::int64_t{todayKey});
    while (s.Row())
        out.push_back(
            {static_cast<std::int32_t>(s.Int(0)), static_cast<float>(s.Real(1)), static_cast<int>(s.Int(2))});
    return out;
}

// Counts how often each word scored below PractiseBelow in the period, most frequent first and
// ties by the latest take, then looks up the sentence of that take. "Morning." weak in take 4 and
// "morning" weak in take 9 become one entry, "morning", with 2 times and the sentence of take 9.
std::vector<WeakWord> ProgressStore::WeakWords(std::int32_t todayKey, int days, int limit) const {
    std::vector<WeakWord> out;
    if (db_ == nullptr) return out;
    // Words compared without regard to letter case or the punctuation the sentence put at their
    // ends ("Mornings." is "mornings"); the sentence named is the last one the word was weak in.
    const std::string word = "lower(trim(w.word, '.,!?;:\"()[]\u2026\u201C\u201D'))";
    // SQLite does not reorder the tables of a CROSS JOIN, so takes stays the outer loop. The
    // condition on an empty word drops entries that were nothing but punctuation.
    Statement s(db_->handle,
                // The days' takes first (by their day), then their words: a year of words is never read
                // for a month's.
                "SELECT " + word +
                    ", COUNT(*), MAX(t.id) FROM takes t CROSS JOIN take_words w ON w.take_id = t.id " +
                    "WHERE w.score < ? AND t.local_day BETWEEN ? AND ? AND " + word + " <> '' GROUP BY " +
                    word + " ORDER BY COUNT(*) DESC, MAX(t.id) DESC LIMIT ?");
    s.Bind(1, static_cast<double>(PractiseBelow))
        .Bind(2, std::int64_t{AddDays(todayKey, -(std::max(1, days) - 1))})
        .Bind(3, std::int64_t{todayKey})
        .Bind(4, std::int64_t{std::max(0, limit)});
    std::vector<std::pair<WeakWord, std::int64_t>> found;
    while (s.Row()) {
        WeakWord w;
        w.word = s.Text(0);
        w.times = static_cast<int>(s.Int(1));
        found.emplace_back(std::move(w), s.Int(2));
    }
    for (auto& [word, takeId] : found) {
        Statement t(db_->handle,
                    "SELECT kind, lesson_id, module_id, sentence_no, day, text FROM takes WHERE id = ?");
        t.Bind(1, takeId);
        if (t.Row()) {
            // An unknown kind is shown as a single take, so the word keeps its place in the list.
            word.sentence.kind = KindFrom(t.Text(0)).value_or(TakeKind::Single);
            word.sentence.lessonId = t.Text(1);
            word.sentence.moduleId = t.Text(2);
            word.sentence.no = static_cast<std::int32_t>(t.Int(3));
            word.sentence.day = static_cast<std::int32_t>(t.Int(4));
            word.sentence.text = t.Text(5);
        }
        out.push_back(std::move(word));
    }
    return out;
}

// Works on a store that could not be used as well, since it deletes the files without reading
// them. Any other connection must be closed first, as the keeper does by stopping its writer. The
// old notice goes because it spoke of the deleted store; Open may set a new one.
bool ProgressStore::Clear() {
    db_.reset();
    std::error_code ec;
    for (const char* extra : {"", "-wal", "-shm"}) fs::remove(path_.string() + extra, ec);
    fs::remove_all(dataDir_ / TakesFolder, ec);
    notice_.reset();
    return Open();
}

}  // namespace quillora
