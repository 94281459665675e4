#pragma once
// Learning records as the app reports them after each scored attempt: who, which module
// and sentence, the scorer's id, the text and the scores, and when it arrived.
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

class RecordStore {
public:
    explicit RecordStore(Database& db) : db_(db) {}

    bool CreateSchema(std::string* error);

    // Stores the record (its id and receivedAt are filled in) and returns it as stored.
    std::optional<StoredRecord> Add(StoredRecord record, std::string* error);

    // The learner's records, newest first.
    std::optional<std::vector<StoredRecord>> ListForLearner(std::int64_t learnerId, std::string* error);

private:
    Database& db_;
};

}  // namespace quillora::services
