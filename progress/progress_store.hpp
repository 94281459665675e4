#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// What kind of practice a take came from.
enum class TakeKind { Single, FollowRead, RolePlay, Daily };
std::string_view TakeKindName(TakeKind kind);

// A moment on the learner's own clock, as the device shows it.
struct LocalMoment {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // The day as a date key (20270104).
    std::int32_t DayKey() const { return year * 10000 + month * 100 + day; }
};

// Which sentence a take was read from. A lesson's row is known by its lesson, its sentence
// number and its text (a row whose text changed is another sentence); a daily sentence by its
// day and its number.
struct SentenceKey {
    TakeKind kind = TakeKind::Single;  // Daily, or any of the lesson kinds (they share marks)
    std::string lessonId;
    std::string moduleId;  // kept, not matched: a lesson's module may be published anew
    std::int32_t no = 0;
    std::int32_t day = 0;  // daily only: the day's date key
    std::string text;

    bool Daily() const { return kind == TakeKind::Daily; }
};

struct WordScore {
    std::string word;
    float score = 0;
};

// One scored take, as it is kept.
struct TakeRecord {
    SentenceKey sentence;
    float score = 0;
    std::vector<WordScore> words;
    LocalMoment takenAt;
    double seconds = 0;
    // The saved recording to keep a copy of (none: no audio is kept).
    std::optional<std::filesystem::path> audio;
};

struct StoredTake {
    std::int64_t id = 0;
    float score = 0;
    std::string takenAt;  // "2027-01-04 18:30:05"
    std::int32_t dayKey = 0;
    double seconds = 0;
    // The kept recording, when it is still there.
    std::optional<std::filesystem::path> audio;
};

struct PractisedDay {
    std::int32_t dayKey = 0;
    float bestScore = 0;
};

struct ProgressSummary {
    int streak = 0;              // consecutive practised days up to today (or up to yesterday)
    int daysThisMonth = 0;       // practised days of today's month
    int sentencesPractised = 0;  // different sentences with at least one take
    int takesThisWeek = 0;       // takes of the last seven days, today included
    int takes = 0;               // takes in all
};

struct DayMean {
    std::int32_t dayKey = 0;
    float meanScore = 0;
    int takes = 0;
};

// A word often scored low, with the last sentence it was read in.
struct WeakWord {
    std::string word;
    int times = 0;
    SentenceKey sentence;
};

// The learner's practice kept on the device: one row per scored take in an SQLite file of the
// app's data directory (private to the user), and the last takes' recordings beside it. Every
// call is quick enough for the frame it runs in; a store that cannot work never stops the
// practice: its calls then do nothing and answer with nothing.
class ProgressStore {
public:
    static constexpr const char* FileName = "progress.sqlite3";
    static constexpr const char* TakesFolder = "takes";
    // Recordings kept per sentence, and in all.
    static constexpr int KeptTakesPerSentence = 3;
    static constexpr std::int64_t KeptAudioBytes = std::int64_t{100} << 20;
    // The schema this build writes; older stores are brought up to it when opened.
    static constexpr int SchemaVersion = 1;

    // `dataDir`: the app's data directory. `log`: where faults are explained.
    ProgressStore(std::filesystem::path dataDir, std::function<void(std::string_view)> log);
    ~ProgressStore();
    ProgressStore(const ProgressStore&) = delete;
    ProgressStore& operator=(const ProgressStore&) = delete;

    // Opens the store, making it when missing. One that is damaged or is no database is moved
    // aside (progress.sqlite3.broken-<time>) and a new one started; the learner is told once
    // (Notice). False when no store can be had at all.
    bool Open();
    // Opens the store another ProgressStore of the same data directory has opened, checked and
    // brought up to date (Open): a second connection, for a thread of its own. Nothing is set
    // aside or migrated here; false when the store is not at this build's schema.
    bool Attach();
    bool Usable() const;
    // The store was written by a later version of the app: left as it is, and not used.
    bool FromNewerVersion() const { return newer_; }
    // A message for the learner about the store, once: after a damaged store was set aside, or
    // a take could not be kept.
    std::optional<std::string> TakeNotice();

    // Keeps a take: its row and its recording go in together or not at all. False when it
    // could not be kept (a full disk, say): the caller goes on as if nothing happened.
    bool Add(const TakeRecord& take);

    // The newest `limit` takes of a sentence, newest first.
    std::vector<StoredTake> History(const SentenceKey& sentence, int limit = KeptTakesPerSentence) const;
    // The last score of each of a lesson's rows that has one: (no, text) -> score.
    struct RowScore {
        std::int32_t no = 0;
        std::string text;
        float score = 0;
    };
    std::vector<RowScore> LastScores(std::string_view lessonId) const;
    // The practised days between two date keys (both included), with each day's best score.
    std::vector<PractisedDay> PractisedDays(std::int32_t fromKey, std::int32_t toKey) const;
    ProgressSummary Summary(std::int32_t todayKey) const;
    // Consecutive practised days up to today (or up to yesterday, while today may still come).
    int Streak(std::int32_t todayKey) const;
    // The mean score of each practised day of the last `days` days up to today, oldest first.
    std::vector<DayMean> DailyMeans(std::int32_t todayKey, int days = 30) const;
    // The `limit` words most often scored below 60 in the last `days` days.
    std::vector<WeakWord> WeakWords(std::int32_t todayKey, int days = 30, int limit = 10) const;

    // Deletes every take and every kept recording, and starts an empty store.
    bool Clear();

    const std::filesystem::path& Path() const { return path_; }
    // The total the kept recordings may reach (KeptAudioBytes unless a test sets less).
    void SetAudioCap(std::int64_t bytes) { audioCap_ = bytes; }

private:
    struct Db;
    bool OpenFile();
    bool SetUpConnection();
    bool Migrate();
    void SetAside(std::string_view why);
    void DropExtraAudio(const SentenceKey& sentence);
    void SweepOrphans();
    void Fault(std::string_view what);

    std::filesystem::path dataDir_;
    std::filesystem::path path_;
    std::function<void(std::string_view)> log_;
    std::unique_ptr<Db> db_;
    std::optional<std::string> notice_;
    bool noticeGiven_ = false;
    bool newer_ = false;
    std::int64_t audioCap_ = KeptAudioBytes;
};

// Date keys moved by whole days (20270101 - 1 day = 20261231).
std::int32_t AddDays(std::int32_t dayKey, int days);

}  // namespace quillora
