#pragma once
// Learning records as the app reports them after each scored attempt: who, which module
// and sentence, the scorer's id, the text and the scores, and when it arrived. A record that
// names its scoring is stored once per learner: posted again (a retry after a lost reply) it
// finds the one stored before.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/database.hpp"

namespace quillora::services {

struct StoredRecord {
    std::int64_t id = 0;
    std::int64_t learnerId = 0;
    std::string moduleId;
    std::int32_t sentenceNo = 0;
    std::optional<std::string> scorerId;
    std::string text;
    double score = 0;
    std::optional<std::vector<double>> wordScores;
    std::string receivedAt;
};

struct RecordWrite {
    DbStatus status = DbStatus::Ok;  // Conflict: another record was stored for the same scoring
    std::optional<StoredRecord> record;
    bool repeated = false;  // the same record had been stored before; this is that one
    std::string error;
};

struct RecordPage {
    DbStatus status = DbStatus::Ok;
    std::vector<StoredRecord> records;       // newest first
    std::optional<std::int64_t> nextBefore;  // where the next page starts, when there is one
    std::string error;
};

// A page as the reply's JSON text: the array of records, each as the service writes a record.
struct RecordPageText {
    DbStatus status = DbStatus::Ok;
    std::string json;  // [{"id":…,"moduleId":…,…},…]
    std::optional<std::int64_t> nextBefore;
    std::string error;
};

class RecordStore {
public:
    static constexpr int kDefaultPageSize = 100;
    static constexpr int kMaxPageSize = 1000;

    explicit RecordStore(Database& db) : db_(db) {}

    // Stores the record (its id and receivedAt are filled in) and returns it as stored.
    RecordWrite Add(StoredRecord record);

    // Up to `limit` of the learner's records, newest first, all older than the record
    // `before` when given: one bounded query on the learner's index however many there are.
    RecordPage List(std::int64_t learnerId, int limit = kDefaultPageSize,
                    std::optional<std::int64_t> before = std::nullopt);

    // The same page written straight as JSON text: no record object and no JSON document per
    // record, so a page of a thousand costs a few allocations, not tens of thousands.
    RecordPageText ListJson(std::int64_t learnerId, int limit = kDefaultPageSize,
                            std::optional<std::int64_t> before = std::nullopt);

    // One record as the reply writes it.
    static void AppendJson(std::string& out, const StoredRecord& record);

private:
    Database& db_;
};

}  // namespace quillora::services
