#include "services/record_store.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "services/time_text.hpp"

namespace quillora::services {

bool RecordStore::CreateSchema(std::string* error) {
    std::lock_guard lock(db_.Mutex());
    return db_.Execute(
        "CREATE TABLE IF NOT EXISTS records ("
        "  id INTEGER PRIMARY KEY,"
        "  learner_id INTEGER NOT NULL REFERENCES learners(id),"
        "  module_id TEXT NOT NULL,"
        "  sentence_no INTEGER NOT NULL,"
        "  scorer_id TEXT,"
        "  text TEXT NOT NULL,"
        "  score REAL NOT NULL,"
        "  word_scores TEXT,"  // a JSON array as received, or NULL when the app sent none
        "  received_at TEXT NOT NULL);"
        "CREATE INDEX IF NOT EXISTS records_by_learner ON records(learner_id, id);",
        error);
}

std::optional<StoredRecord> RecordStore::Add(StoredRecord record, std::string* error) {
    record.receivedAt = UtcTimestampNow();
    std::lock_guard lock(db_.Mutex());
    auto insert = db_.Prepare(
        "INSERT INTO records(learner_id, module_id, sentence_no, scorer_id, text, score, "
        "word_scores, received_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
        error);
    insert.Bind(1, record.learnerId)
        .Bind(2, record.moduleId)
        .Bind(3, static_cast<std::int64_t>(record.sentenceNo));
    if (record.scorerId) {
        insert.Bind(4, *record.scorerId);
    } else {
        insert.BindNull(4);
    }
    insert.Bind(5, record.text).Bind(6, record.score);
    if (record.wordScores) {
        insert.Bind(7, nlohmann::json(*record.wordScores).dump());
    } else {
        insert.BindNull(7);
    }
    insert.Bind(8, record.receivedAt);
    insert.Step();
    if (!insert.Done()) {
        if (error) *error = "cannot store record: " + db_.LastError();
        return std::nullopt;
    }
    record.id = db_.LastInsertId();
    return record;
}

std::optional<std::vector<StoredRecord>> RecordStore::ListForLearner(std::int64_t learnerId,
                                                                     std::string* error) {
    std::lock_guard lock(db_.Mutex());
    auto rows = db_.Prepare(
        "SELECT id, module_id, sentence_no, scorer_id, text, score, word_scores, received_at "
        "FROM records WHERE learner_id = ? ORDER BY id DESC",
        error);
    rows.Bind(1, learnerId);
    std::vector<StoredRecord> out;
    while (rows.Step()) {
        StoredRecord record;
        record.id = rows.ColumnInt(0);
        record.learnerId = learnerId;
        record.moduleId = rows.ColumnText(1).value_or("");
        record.sentenceNo = static_cast<std::int32_t>(rows.ColumnInt(2));
        record.scorerId = rows.ColumnText(3);
        record.text = rows.ColumnText(4).value_or("");
        record.score = rows.ColumnDouble(5);
        if (const auto scores = rows.ColumnText(6)) {
            const auto parsed = nlohmann::json::parse(*scores, nullptr, false);
            if (parsed.is_array()) {
                std::vector<double> values;
                for (const auto& value : parsed) {
                    if (value.is_number()) values.push_back(value.get<double>());
                }
                record.wordScores = std::move(values);
            }
        }
        record.receivedAt = rows.ColumnText(7).value_or("");
        out.push_back(std::move(record));
    }
    if (!rows.Done()) {
        if (error) *error = "cannot list records: " + db_.LastError();
        return std::nullopt;
    }
    return out;
}

}  // namespace quillora::services
