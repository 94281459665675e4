/*
 * Serves lessons and modules from the catalog, and takes in and lists a learner's scored
 * sentences. One handler receives the requests under the service prefix: it turns the bearer token
 * into a learner, settles which method is meant, splits the path and picks the route, so no route
 * runs for an unknown learner. Catalog replies go through a cache shared by the server's threads,
 * while records go straight to the record store under the learner id the token gave. A step that
 * fails sends its own error reply and returns at once, so that a later step does not overwrite it.
 */
#include "services/lesson_routes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "services/envelope.hpp"

namespace quillora::services {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The size test comes first because this form of std::equal reads as many characters from b as
    // a has. The casts keep bytes above 127 from reaching std::tolower as negative values, which
    // is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Exact key first, then any letter case: the app's own reader is as forgiving.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view key) {
    if (const auto it = object.find(key); it != object.end()) return &*it;
    // The object keeps its keys sorted, so when several differ only in case the first in byte
    // order wins: "ID" before "Id" if "id" is absent. The pointer returned points into the object
    // and is good only while that lives.
    for (const auto& [name, value] : object.items()) {
        if (EqualsIgnoreCase(name, key)) return &value;
    }
    return nullptr;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::int32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12abc" stops short of the end, "+5" and " 5" do not
    // parse, and 2147483648 is out of range. "-3" does parse, so callers still have to check that
    // the number exists.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::string EffectiveMethod(const httplib::Request& req) {
    std::string method = req.get_header_value("X-HTTP-Method-Override");
    if (method.empty()) method = req.method;
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // HEAD counts as GET so that it passes the routes' GET check. The override wins over the
    // request line: a POST with the override "get" is a GET here.
    return method == "HEAD" ? "GET" : method;
}

// The database could not answer: not the learner's fault, and worth trying again shortly.
void SendStoreFailure(const ServiceContext& context, httplib::Response& res, DbStatus status,
                      const std::string& what, const std::string& error) {
    // The store's own error text goes to the log alone; the client gets a fixed sentence.
    if (context.log) context.log(what + ": " + error);
    if (status == DbStatus::Unavailable) {
        res.set_header("Retry-After", "1");
        return SendError(res, 503, "the service cannot reach its database; try again shortly");
    }
    SendError(res, 500, "the service could not complete the request");
}

void PostRecord(const ServiceContext& context, const Learner& learner, const std::string& moduleId,
                const std::string& sentence, const httplib::Request& req, httplib::Response& res) {
    // Parsed here but judged after the module, so that a bad number under an unknown module is
    // still answered with "no such module".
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
    auto stored = context.records->Add(std::move(record));
    // Conflict is answered before the record is looked at, so that the client sees a 409 and not
    // the 500 SendStoreFailure gives for any status but Unavailable.
    if (stored.status == DbStatus::Conflict) {
        return SendError(res, 409, "another record was already stored for this scoring");
    }
    if (!stored.record)
        return SendStoreFailure(context, res, stored.status, "record not stored", stored.error);
    std::string body = R"({"data":)";
    RecordStore::AppendJson(body, *stored.record);
    body += R"(,"code":200,"status":"OK","message":""})";
    res.status = 200;
    res.set_content(std::move(body), kJsonContentType);
}

// ?limit=N (1 to 1000, default 100; more is cut to 1000) and ?cursor=C, the nextCursor of the
// page before.
void ListRecords(const ServiceContext& context, const Learner& learner, const httplib::Request& req,
                 httplib::Response& res) {
    int limit = RecordStore::kDefaultPageSize;
    if (req.has_param("limit")) {
        const auto text = req.get_param_value("limit");
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A number too large for 64 bits is treated like any other limit above the maximum and
        // cut, while a negative one falls through to the 400 below.
        if (ec == std::errc::result_out_of_range && !text.empty() && text.front() != '-') {
            value = RecordStore::kMaxPageSize;
        } else if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || value < 1) {
            return SendError(res, 400, "limit must be a whole number from 1 to 1000");
        }
        // The cut is made in 64 bits, before the cast: 5000000000 becomes 1000 and does not wrap
        // in an int.
        limit = static_cast<int>(std::min<std::int64_t>(value, RecordStore::kMaxPageSize));
    }
    // Left unset, this asks for the first page. An empty "cursor=" is refused and does not count
    // as unset.
    std::optional<std::int64_t> before;
    if (req.has_param("cursor")) {
        const auto text = req.get_param_value("cursor");
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || value < 1) {
            return SendError(res, 400, "cursor must be the nextCursor of an earlier page");
        }
        before = value;
    }
    const auto page = context.records->ListJson(learner.id, limit, before);
    if (page.status != DbStatus::Ok) {
        return SendStoreFailure(context, res, page.status, "records not listed", page.error);
    }
    // The envelope around the page, as Envelope() writes it, then the cursor.
    std::string body;
    // The text around the page takes 60 bytes, and a 19-digit cursor with its quotes and the
    // closing brace 22 more, so 96 avoids a second allocation.
    body.reserve(page.json.size() + 96);
    body += R"({"data":)";
    body += page.json;
    body += R"(,"code":200,"status":"OK","message":"","nextCursor":)";
    if (page.nextBefore) {
        // The cursor is sent as text, so that a reader that holds JSON numbers as doubles cannot
        // round one above 2^53.
        body += '"';
        body += std::to_string(*page.nextBefore);
        body += '"';
    } else {
        body += "null";
    }
    body += '}';
    res.status = 200;
    res.set_content(std::move(body), kJsonContentType);
}

// The lesson and module replies never change while the service runs (the content and the
// public address are fixed at start), so each is made once, on its first request, and kept.
class ReplyCache {
public:
    // Looks under a shared lock, builds with no lock held, then stores under an exclusive one, so
    // a slow build does not hold up other replies. Two first requests for one key may both build;
    // emplace keeps the first body stored and both callers get that one. Callers receive copies,
    // made while the lock is still held.
    template <class Make>
    std::optional<std::string> Get(const std::string& key, Make&& make) {
        {
            std::shared_lock lock(mutex_);
            if (const auto it = bodies_.find(key); it != bodies_.end()) return it->second;
        }
        auto data = make();
        if (!data) return std::nullopt;  // unknown ids are not kept: only the catalog's own
        auto body = JsonText(Envelope(200, std::move(*data)));
        std::unique_lock lock(mutex_);
        return bodies_.emplace(key, std::move(body)).first->second;
    }

private:
    // Guards bodies_. Entries are never dropped, so the map stays small only as long as make()
    // refuses unknown ids.
    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::string> bodies_;
};

// "a/b/c" as its pieces; a doubled or trailing slash gives an empty piece.
std::vector<std::string_view> Segments(std::string_view path) {
    // The pieces are views into path, which must outlive them. An empty path gives one empty
    // piece, never an empty list.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        out.push_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

void HandleLessonService(const ServiceContext& context, ReplyCache& cache, const httplib::Request& req,
                         httplib::Response& res) {
    const std::string token = BearerToken(req.get_header_value("Authorization"));
    const auto check = context.checkToken ? context.checkToken(token) : context.learners->CheckToken(token);
    // A check that could not be made is kept apart from a token that is not known: answering 401
    // during a database outage would tell the app that a good token is bad.
    if (check.status != DbStatus::Ok) {
        return SendStoreFailure(context, res, check.status, "token not checked", check.error);
    }
    if (!check.learner) {
        res.set_header("WWW-Authenticate", "Bearer realm=\"quillora\"");
        return SendError(res, 401, "a valid bearer token is needed");
    }
    const Learner& learner = *check.learner;
    const std::string method = EffectiveMethod(req);
    const std::string_view rest =
        std::string_view(req.path).substr(std::min(req.path.size(), kLessonServicePrefix.size()));
    auto parts = Segments(rest);
    // One empty piece spoils the whole path: "Lesson/L1/" gives three pieces, the last one empty,
    // and clearing them lets it match no route and reach the 404 at the end.
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view part) { return part.empty(); }))
        parts.clear();

    // On false the 405 has already been sent, so the caller must return without touching the
    // response.
    const auto allow = [&](const char* allowed) {
        if (method == allowed) return true;
        res.set_header("Allow", allowed);
        SendError(res, 405, std::string("use ") + allowed);
        return false;
    };
    const auto sendCached = [&](const std::optional<std::string>& body, const char* missing) {
        if (!body) return SendError(res, 404, missing);
        res.status = 200;
        res.set_content(*body, kJsonContentType);
    };
    if (parts.size() == 2 && parts[0] == "Lesson") {
        if (!allow("GET")) return;
        const std::string id(parts[1]);
        // The "L/" and "M/" prefixes keep a lesson and a module with the same id from sharing a
        // cache entry.
        return sendCached(cache.Get("L/" + id, [&] { return context.catalog->LessonTopData(id); }),
                          "no such lesson");
    }
    if (parts.size() == 2 && parts[0] == "LessonModule") {
        if (!allow("GET")) return;
        const std::string id(parts[1]);
        return sendCached(
            cache.Get("M/" + id, [&] { return context.catalog->LessonData(id, context.publicUrl); }),
            "no such module");
    }
    // "LessonModule/M101/Sentences/3/ERS" passes "M101" and "3" on; PostRecord checks both against
    // the catalog.
    if (parts.size() == 5 && parts[0] == "LessonModule" && parts[2] == "Sentences" && parts[4] == "ERS") {
        if (!allow("POST")) return;
        return PostRecord(context, learner, std::string(parts[1]), std::string(parts[3]), req, res);
    }
    if (parts.size() == 2 && parts[0] == "Learner" && parts[1] == "Records") {
        if (!allow("GET")) return;
        return ListRecords(context, learner, req, res);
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
    // The length test also protects the look at the character after the scheme. "Bearer" alone and
    // "Bearerabc" give an empty token, while "bearer  abc" gives "abc".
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
    // With exceptions turned off, broken JSON comes back as a discarded value and is refused like
    // any other bad body.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("the body must be a JSON object");
    PostedRecord record;
    if (const auto* id = Member(json, "id"); id && !id->is_null()) {
        if (id->is_string()) {
            record.id = id->get<std::string>();
        } else if (id->is_number()) {
            // A numeric id is kept as its JSON text, so 42 and "42" become the same id.
            record.id = id->dump();
        } else {
            return fail("id must be text or null");
        }
        // Limits count bytes, not characters: 128 bytes hold 64 letters of two UTF-8 bytes. The id
        // is set in both branches that get here.
        if (record.id->size() > kMaxRecordIdBytes) return fail("id is longer than 128 bytes");
    }
    // The app's record allows a text without value; it is kept as an empty text.
    if (const auto* text = Member(json, "text"); text && !text->is_null()) {
        if (!text->is_string()) return fail("text must be the practised sentence or null");
        record.text = text->get<std::string>();
        if (record.text.size() > kMaxRecordTextBytes) return fail("text is longer than 1000 bytes");
    }
    // The one member that must be present: a missing or null score refuses the record, whereas id,
    // text and wordScores may be left out.
    const auto* score = Member(json, "score");
    if (!score || !score->is_number() || !std::isfinite(score->get<double>())) {
        return fail("score must be a number");
    }
    record.score = score->get<double>();
    if (const auto* words = Member(json, "wordScores"); words && !words->is_null()) {
        if (!words->is_array()) return fail("wordScores must be a list of numbers or null");
        if (words->size() > kMaxRecordWordScores) return fail("wordScores holds more than 500 scores");
        std::vector<double> values;
        for (const auto& value : *words) {
            if (!value.is_number() || !std::isfinite(value.get<double>())) {
                return fail("wordScores must be a list of numbers or null");
            }
            values.push_back(value.get<double>());
        }
        // An empty list is kept as a list with no scores, distinct from an absent or null member,
        // which leaves the field unset.
        record.wordScores = std::move(values);
    }
    return record;
}

void MountLessonRoutes(httplib::Server& server, const ServiceContext& context) {
    const std::string pattern = std::string(kLessonServicePrefix) + ".*";
    // The handler copies registered below share this one cache, which lives as long as the server
    // keeps them. The context is captured by reference, so the caller must keep it alive for as
    // long as the server can take requests.
    auto cache = std::make_shared<ReplyCache>();
    const auto handler = [&context, cache](const httplib::Request& req, httplib::Response& res) {
        HandleLessonService(context, *cache, req, res);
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
