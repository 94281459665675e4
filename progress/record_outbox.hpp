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

// Learning records waiting to reach the lesson service. A record is written here before it is
// sent and stays until the service has it: after a failure it is sent again, with the same
// request id in its body (the service keeps one record per id), after a wait that grows from
// 1 s to 5 min, also after the app was stopped and started again. Its own small SQLite file in
// the data directory (clearing the practice history must not lose a record the service has
// not got); no token is ever written.
class RecordOutbox {
public:
    static constexpr const char* FileName = "outbox.sqlite3";
    static constexpr int MaxQueued = 1000;
    static constexpr double FirstRetrySeconds = 1;
    static constexpr double LongestRetrySeconds = 300;
    // Records older than this are worth a quiet line to the learner.
    static constexpr double LongWaitSeconds = 24 * 3600;

    struct Entry {
        std::int64_t id = 0;
        std::string moduleId;
        std::int32_t sentenceNo = 0;
        std::string body;  // the record as JSON, its request id inside
        int attempts = 0;
        double queuedAt = 0;
    };

    // What became of one sending.
    enum class Outcome {
        Stored,      // a 2xx: the service has it
        TryLater,    // a transport error, a timeout, 5xx, 429: again after a wait
        NeedsToken,  // 401/403: kept until a new link brings a token
        Refused,     // another 4xx (400, 409, …): retrying cannot change it; dropped
    };
    static Outcome OutcomeOf(long status, bool transportFailed);

    // `random` gives numbers in [0, 1) for the jitter of the waits (tests pass their own).
    RecordOutbox(std::filesystem::path dataDir, std::function<void(std::string_view)> log,
                 std::function<double()> random = nullptr);
    ~RecordOutbox();
    RecordOutbox(const RecordOutbox&) = delete;
    RecordOutbox& operator=(const RecordOutbox&) = delete;

    bool Open();
    bool Usable() const;

    // Queues a record, `now` in seconds of the wall clock; the oldest goes (with a log line)
    // once MaxQueued wait. None when it could not be written. `sendingFor`: the record's first
    // sending is under way and it is not due for that long (its outcome is reported before);
    // past it, a sending that never reported (the app stopped meanwhile) counts as failed.
    std::optional<std::int64_t> Add(std::string moduleId, std::int32_t sentenceNo, std::string body,
                                    double now, double sendingFor = 0);
    // Records whose wait is over and that do not wait for a token, oldest first.
    std::vector<Entry> Due(double now, int limit = 8) const;
    // The seconds until the next record is due (none when nothing waits that could be sent).
    std::optional<double> NextDue(double now) const;
    // Records a sending's outcome.
    void Report(std::int64_t id, Outcome outcome, double now, std::string_view why = {});
    // A new token arrived: the records that waited for one may go again, at once.
    void TokenChanged(double now);
    // `arrival` names the token the app holds now (never the token itself; empty: none): when
    // it is not the one this queue last saw, a new token arrived (TokenChanged). The name is
    // kept, so records refused for a token wait across restarts until another one comes.
    // True when it was new.
    bool NoteToken(std::string_view arrival, double now);

    std::size_t Count() const;
    // When the oldest waiting record was queued (none when nothing waits).
    std::optional<double> OldestQueuedAt() const;

private:
    struct Db;
    void Fault(std::string_view what) const;
    double RetryDelay(int attempts) const;

    std::filesystem::path path_;
    std::function<void(std::string_view)> log_;
    std::function<double()> random_;
    std::unique_ptr<Db> db_;
};

}  // namespace quillora
