#include "services/lesson_routes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>

#include "services/envelope.hpp"

namespace quillora::services {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Exact key first, then any letter case: the app's own reader is as forgiving.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
    if (const auto it = object.find(key); it != object.end()) return &*it;
    for (const auto& [name, value] : object.items()) {
        if (EqualsIgnoreCase(name, key)) return &value;
    }
    return nullptr;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::string EffectiveMethod(const httplib::Request& req) {
    std::string method = req.get_header_value("X-HTTP-Method-Override");
    if (method.empty()) method = req.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return method == "HEAD" ? "GET" : method;
}

OrderedJson RecordJson(const StoredRecord& record) {
    OrderedJson json;
    json["id"] = record.id;
    json["moduleId"] = record.moduleId;
    json["sentenceNo"] = record.sentenceNo;
    json["scorerId"] = record.scorerId ? OrderedJson(*record.scorerId) : OrderedJson(nullptr);
    json["text"] = record.text;
    json["score"] = record.score;
    json["wordScores"] = record.wordScores ? OrderedJson(*record.wordScores) : OrderedJson(nullptr);
    json["receivedAt"] = record.receivedAt;
    return json;
}

void PostRecord(const ServiceContext& context, const Learner& learner, const std::string& moduleId,
                const std::string& sentence, const httplib::Request& req, httplib::Response& res) {
    const auto no = ParseInt32(sentence);
    if (!context.catalog->HasModule(moduleId)) return SendError(res, 404, "no such module");
    if (!no || !context.catalog->HasSentence(moduleId, *no)) {
        return SendError(res, 404, "no such sentence in this module");
    }
    std::string error;
    auto posted = ParsePostedRecord(req.body, &error);
    if (!posted) return SendError(res, 400, error);
    StoredRecord record;
    record.learnerId = learner.id;
    record.moduleId = moduleId;
    record.sentenceNo = *no;
    record.scorerId = std::move(posted->id);
    record.text = std::move(posted->text);
    record.score = posted->score;
    record.wordScores = std::move(posted->wordScores);
    auto stored = context.records->Add(std::move(record), &error);
    if (!stored) {
        if (context.log) context.log("record not stored: " + error);
        return SendError(res, 500, "the record could not be stored");
    }
    SendEnvelope(res, 200, RecordJson(*stored));
}

void ListRecords(const ServiceContext& context, const Learner& learner, httplib::Response& res) {
    std::string error;
    const auto records = context.records->ListForLearner(learner.id, &error);
    if (!records) {
        if (context.log) context.log("records not listed: " + error);
        return SendError(res, 500, "the records could not be read");
    }
    OrderedJson list = OrderedJson::array();
    for (const auto& record : *records) list.push_back(RecordJson(record));
    SendEnvelope(res, 200, std::move(list));
}

void HandleLessonService(const ServiceContext& context, const httplib::Request& req, httplib::Response& res) {
    const auto learner = context.learners->FindByToken(BearerToken(req.get_header_value("Authorization")));
    if (!learner) {
        res.set_header("WWW-Authenticate", "Bearer realm=\"quillora\"");
        return SendError(res, 401, "a valid bearer token is needed");
    }
    const std::string method = EffectiveMethod(req);
    const std::string rest = req.path.substr(std::min(req.path.size(), kLessonServicePrefix.size()));

    static const std::regex kLesson("Lesson/([^/]+)");
    static const std::regex kModule("LessonModule/([^/]+)");
    static const std::regex kRecord("LessonModule/([^/]+)/Sentences/([^/]+)/ERS");
    static const std::regex kRecords("Learner/Records");
    std::smatch match;
    const auto allow = [&](const char* allowed) {
        if (method == allowed) return true;
        res.set_header("Allow", allowed);
        SendError(res, 405, std::string("use ") + allowed);
        return false;
    };
    if (std::regex_match(rest, match, kLesson)) {
        if (!allow("GET")) return;
        auto data = context.catalog->LessonTopData(match[1].str());
        if (!data) return SendError(res, 404, "no such lesson");
        return SendEnvelope(res, 200, std::move(*data));
    }
    if (std::regex_match(rest, match, kModule)) {
        if (!allow("GET")) return;
        auto data = context.catalog->LessonData(match[1].str(), context.publicUrl);
        if (!data) return SendError(res, 404, "no such module");
        return SendEnvelope(res, 200, std::move(*data));
    }
    if (std::regex_match(rest, match, kRecord)) {
        if (!allow("POST")) return;
        return PostRecord(context, *learner, match[1].str(), match[2].str(), req, res);
    }
    if (std::regex_match(rest, kRecords)) {
        if (!allow("GET")) return;
        return ListRecords(context, *learner, res);
    }
    SendError(res, 404, "no such resource");
}

}  // namespace

std::string BearerToken(std::string_view authorization) {
    const auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        return text;
    };
    authorization = trim(authorization);
    constexpr std::string_view kScheme = "Bearer";
    if (authorization.size() <= kScheme.size() ||
        !EqualsIgnoreCase(authorization.substr(0, kScheme.size()), kScheme) ||
        (authorization[kScheme.size()] != ' ' && authorization[kScheme.size()] != '\t')) {
        return {};
    }
    return std::string(trim(authorization.substr(kScheme.size())));
}

std::optional<PostedRecord> ParsePostedRecord(std::string_view body, std::string* error) {
    const auto fail = [&](const char* why) -> std::optional<PostedRecord> {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("the body must be a JSON object");
    PostedRecord record;
    if (const auto* id = Member(json, "id"); id && !id->is_null()) {
        if (id->is_string()) {
            record.id = id->get<std::string>();
        } else if (id->is_number()) {
            record.id = id->dump();
        } else {
            return fail("id must be text or null");
        }
    }
    // The app's record allows a text without value; it is kept as an empty text.
    if (const auto* text = Member(json, "text"); text && !text->is_null()) {
        if (!text->is_string()) return fail("text must be the practised sentence or null");
        record.text = text->get<std::string>();
    }
    const auto* score = Member(json, "score");
    if (!score || !score->is_number() || !std::isfinite(score->get<double>())) {
        return fail("score must be a number");
    }
    record.score = score->get<double>();
    if (const auto* words = Member(json, "wordScores"); words && !words->is_null()) {
        if (!words->is_array()) return fail("wordScores must be a list of numbers or null");
        std::vector<double> values;
        for (const auto& value : *words) {
            if (!value.is_number() || !std::isfinite(value.get<double>())) {
                return fail("wordScores must be a list of numbers or null");
            }
            values.push_back(value.get<double>());
        }
        record.wordScores = std::move(values);
    }
    return record;
}

void MountLessonRoutes(httplib::Server& server, const ServiceContext& context) {
    const std::string pattern = std::string(kLessonServicePrefix) + ".*";
    const auto handler = [&context](const httplib::Request& req, httplib::Response& res) {
        HandleLessonService(context, req, res);
    };
    // Every method reaches the one handler: the override header, not the request line,
    // decides what is meant.
    server.Get(pattern, handler);
    server.Post(pattern, handler);
    server.Put(pattern, handler);
    server.Patch(pattern, handler);
    server.Delete(pattern, handler);
}

}  // namespace quillora::services
