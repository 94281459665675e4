/*
 * Stores scored attempts in the records table and reads them back newest first, as objects or
 * straight as JSON text. Add inserts a row and, when its request key is already taken, reads the
 * earlier row and decides between a repeat and a conflict. List and ListJson send the same query:
 * the first builds objects through FromRow, the second hands each row's fields to AppendRecord,
 * which AppendJson also uses. A database failure comes back as a status with an error text.
 */
#include "services/record_store.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "services/json_text.hpp"
#include "services/time_text.hpp"

namespace quillora::services {
namespace {

// Rows are read by position, so this order is tied to the indexes in FromRow and ListJson, and a
// column added here also moves the extra one that Add reads at 8.
constexpr const char* kColumns =
    "id, module_id, sentence_no, scorer_id, text, score, word_scores, received_at";

StoredRecord FromRow(const DbRow& row, std::int64_t learnerId) {
    StoredRecord record;
    record.id = row.Int(0);
    record.learnerId = learnerId;
    record.moduleId = row.Text(1).value_or("");
    record.sentenceNo = static_cast<std::int32_t>(row.Int(2));
    record.scorerId = row.Text(3);
    record.text = row.Text(4).value_or("");
    record.score = row.Double(5);
    if (const auto scores = row.Text(6)) {
        // With exceptions off, malformed text parses to a discarded value, which is no array, so
        // the record simply has no word scores. Elements that are not numbers are dropped:
        // [0.5,null,1] gives two values.
        const auto parsed = nlohmann::json::parse(*scores, nullptr, false);
        if (parsed.is_array()) {
            std::vector<double> values;
            for (const auto& value : parsed) {
                if (value.is_number()) values.push_back(value.get<double>());
            }
            record.wordScores = std::move(values);
        }
    }
    record.receivedAt = row.Text(7).value_or("");
    return record;
}

DbValue Nullable(const std::optional<std::string>& text) {
    if (text) return *text;
    return std::monostate{};
}

// Absent scores become SQL null while an empty list becomes [], so the two stay apart in the
// table. Add compares this text with the stored one, so writing it differently would make repeats
// of older records look like conflicts.
std::optional<std::string> WordScoresText(const std::optional<std::vector<double>>& scores) {
    if (!scores) return std::nullopt;
    return nlohmann::json(*scores).dump();
}

// Word scores as stored (the text nlohmann made of a list of numbers) go into a reply as they
// are; anything else stored there is read and only its numbers written.
void AppendWordScores(std::string& out, const std::string& stored) {
    // The character test rejects null, strings, objects and spaces without parsing; accept then
    // rejects text such as [1,,2], which passes the first test but is not JSON.
    const bool plain = stored.size() >= 2 && stored.front() == '[' && stored.back() == ']' &&
                       stored.find_first_not_of("0123456789.eE+-,[]") == std::string::npos &&
                       nlohmann::json::accept(stored);
    if (plain) {
        out += stored;
        return;
    }
    const auto parsed = nlohmann::json::parse(stored, nullptr, false);
    if (!parsed.is_array()) {
        out += "null";
        return;
    }
    out += '[';
    // A flag and not the index decides on the comma, since skipped elements must leave none:
    // [null,0.5] is written as [0.5].
    bool first = true;
    for (const auto& value : parsed) {
        if (!value.is_number()) continue;
        if (!first) out += ',';
        first = false;
        AppendJsonNumber(out, value.get<double>());
    }
    out += ']';
}

// wordScores is called right after its key is written and must append exactly one JSON value, null
// included, or the object is malformed.
void AppendRecord(std::string& out, std::int64_t id, std::string_view moduleId, std::int64_t sentenceNo,
                  const std::optional<std::string_view>& scorerId, std::string_view text, double score,
                  const std::function<void(std::string&)>& wordScores, std::string_view receivedAt) {
    out += R"({"id":)";
    AppendJsonInteger(out, id);
    out += R"(,"moduleId":)";
    AppendJsonString(out, moduleId);
    out += R"(,"sentenceNo":)";
    AppendJsonInteger(out, sentenceNo);
    out += R"(,"scorerId":)";
    if (scorerId) {
        AppendJsonString(out, *scorerId);
    } else {
        out += "null";
    }
    out += R"(,"text":)";
    AppendJsonString(out, text);
    out += R"(,"score":)";
    AppendJsonNumber(out, score);
    out += R"(,"wordScores":)";
    wordScores(out);
    out += R"(,"receivedAt":)";
    AppendJsonString(out, receivedAt);
    out += '}';
}

}  // namespace

void RecordStore::AppendJson(std::string& out, const StoredRecord& record) {
    AppendRecord(
        out, record.id, record.moduleId, record.sentenceNo,
        record.scorerId ? std::optional<std::string_view>(*record.scorerId) : std::nullopt, record.text,
        record.score,
        [&](std::string& o) {
            if (!record.wordScores) {
                o += "null";
                return;
            }
            o += '[';
            for (std::size_t i = 0; i < record.wordScores->size(); ++i) {
                if (i > 0) o += ',';
                AppendJsonNumber(o, (*record.wordScores)[i]);
            }
            o += ']';
        },
        record.receivedAt);
}

RecordPageText RecordStore::ListJson(std::int64_t learnerId, int limit, std::optional<std::int64_t> before) {
    // A limit of 0 becomes 1 and 5000 becomes 1000, so a full page has a last row to take the
    // cursor from.
    limit = std::clamp(limit, 1, kMaxPageSize);
    // Without a cursor the largest 64-bit number stands in for it, so the first page and later
    // ones share one SQL text and a connection can reuse its prepared statement.
    const auto rows = db_.Run(
        std::string("SELECT ") + kColumns +
            " FROM records WHERE learner_id = $1 AND id < $2 ORDER BY id DESC LIMIT $3",
        {learnerId, before.value_or(std::numeric_limits<std::int64_t>::max()), std::int64_t{limit} + 1});
    RecordPageText page;
    if (!rows.Ok()) {
        page.status = rows.status;
        page.error = "cannot list records: " + rows.error;
        return page;
    }
    const std::size_t count = std::min(rows.rows.size(), static_cast<std::size_t>(limit));
    // With a limit of 2 and ids 9, 7 and 4 read, count is 2 and nextBefore is 7; the next page
    // asks for ids below 7 and starts at 4.
    if (rows.rows.size() > count) page.nextBefore = rows.rows[count - 1].Int(0);
    page.json.reserve(64 + count * 256);
    page.json += '[';
    for (std::size_t i = 0; i < count; ++i) {
        const DbRow& row = rows.rows[i];
        if (i > 0) page.json += ',';
        const auto scorerId = row.Text(3);
        const auto wordScores = row.Text(6);
        AppendRecord(
            page.json, row.Int(0), row.Text(1).value_or(""), row.Int(2),
            scorerId ? std::optional<std::string_view>(*scorerId) : std::nullopt, row.Text(4).value_or(""),
            row.Double(5),
            [&](std::string& o) {
                if (wordScores) {
                    AppendWordScores(o, *wordScores);
                } else {
                    o += "null";
                }
            },
            row.Text(7).value_or(""));
    }
    page.json += ']';
    return page;
}

RecordWrite RecordStore::Add(StoredRecord record) {
    record.receivedAt = UtcTimestampNow();
    const auto wordScores = WordScoresText(record.wordScores);
    // The scorer's id is the key of the request: a second record under it is not inserted.
    const auto inserted = db_.Run(
        std::string("INSERT INTO records(learner_id, module_id, sentence_no, scorer_id, text, score, "
                    "word_scores, received_at, request_key) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $4) "
                    "ON CONFLICT (learner_id, request_key) DO NOTHING RETURNING id"),
        {record.learnerId, record.moduleId, std::int64_t{record.sentenceNo}, Nullable(record.scorerId),
         record.text, record.score, Nullable(wordScores), record.receivedAt});
    if (!inserted.Ok())
        return {inserted.status, std::nullopt, false, "cannot store record: " + inserted.error};
    // DO NOTHING returns no row on a conflict, so a returned id means that this call made the row.
    if (!inserted.rows.empty()) {
        record.id = inserted.rows[0].Int(0);
        return {DbStatus::Ok, std::move(record), false, {}};
    }
    // Stored before under the same scoring: the same record again is that one; another is refused.
    const auto found = db_.Run(std::string("SELECT ") + kColumns +
                                   ", word_scores FROM records WHERE learner_id = $1 AND request_key = $2",
                               {record.learnerId, Nullable(record.scorerId)});
    if (!found.Ok())
        return {found.status, std::nullopt, false, "cannot read the stored record: " + found.error};
    // Insert and read are separate statements, so a row deleted between them leaves nothing to
    // compare.
    if (found.rows.empty())
        return {DbStatus::Failed, std::nullopt, false, "the record was neither stored nor found"};
    auto earlier = FromRow(found.rows[0], record.learnerId);
    // Id and arrival time are left out because a retry does not share them. Column 8 is
    // word_scores selected a second time and compared as raw text, so two absent values match but
    // an absent one and [] do not.
    const bool same = earlier.moduleId == record.moduleId && earlier.sentenceNo == record.sentenceNo &&
                      earlier.text == record.text && earlier.score == record.score &&
                      found.rows[0].Text(8) == wordScores;
    if (!same) {
        return {DbStatus::Conflict, std::nullopt, false,
                "another record was already stored for this scoring"};
    }
    return {DbStatus::Ok, std::move(earlier), true, {}};
}

RecordPage RecordStore::List(std::int64_t learnerId, int limit, std::optional<std::int64_t> before) {
    limit = std::clamp(limit, 1, kMaxPageSize);
    // One row more than the page says whether another page follows.
    const auto rows = db_.Run(
        std::string("SELECT ") + kColumns +
            " FROM records WHERE learner_id = $1 AND id < $2 ORDER BY id DESC LIMIT $3",
        {learnerId, before.value_or(std::numeric_limits<std::int64_t>::max()), std::int64_t{limit} + 1});
    RecordPage page;
    if (!rows.Ok()) {
        page.status = rows.status;
        page.error = "cannot list records: " + rows.error;
        return page;
    }
    for (const auto& row : rows.rows) {
        // Reaching another row with the page full proves that more follow. When exactly limit rows
        // come back, the loop ends first and nextBefore stays empty.
        if (page.records.size() == static_cast<std::size_t>(limit)) {
            page.nextBefore = page.records.back().id;
            break;
        }
        page.records.push_back(FromRow(row, learnerId));
    }
    return page;
}

}  // namespace quillora::services
