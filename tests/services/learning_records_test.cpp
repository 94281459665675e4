// Learning records: what the app posts after a scored attempt is stored per learner and
// listed back newest first; bad bodies and unknown sentences are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "services/lesson_routes.hpp"
#include "tests/services/service_fixture.hpp"
#include "tests/services/store_backends.hpp"

#if defined(QUILLORA_HAVE_APP_RECORDS)
#include "platform/json/json_record.hpp"
#include "speech/voice_records.hpp"
#endif

namespace quillora::services::testing {
namespace {

using Json = nlohmann::json;

// The headers the app sends with a learning record, in its order.
httplib::Headers RecordHeaders(const std::string& token) {
    return {{"X-HTTP-Method-Override", "POST"}, {"Authorization", "Bearer " + token}};
}

// Helpers for posting and listing records over HTTP. Post and ListPage open a client of their own
// on each call, so threads can call Post at the same time without sharing a connection.
class LearningRecordsTest : public BackendServiceTest {
protected:
    // The sentence number is a string so that tests can put something other than a number in the
    // path. Nothing is checked here: a failed connection comes back as an empty result, which
    // callers test before using it.
    httplib::Result Post(const std::string& token, const std::string& module, const std::string& no,
                         const std::string& body) {
        auto client = Service().Client();
        return client.Post("/SarvettoAPI/api/LessonModule/" + module + "/Sentences/" + no + "/ERS",
                           RecordHeaders(token), body, "application/json");
    }
    // Gives only the records of the first page, at the default limit. Tests that follow nextCursor
    // need ListPage.
    Json List(const std::string& token) { return ListPage(token, "")["data"]; }
    // The whole reply of one page; `query` starts with "?" when given.
    Json ListPage(const std::string& token, const std::string& query, int status = 200) {
        auto client = Service().Client();
        const auto res = client.Get("/SarvettoAPI/api/Learner/Records" + query, Service().AuthHeaders(token));
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and can't be
        // used in a function that returns one. The early return below does that job.
        EXPECT_TRUE(res);
        if (!res) return Json();
        EXPECT_EQ(res->status, status) << query << " " << res->body;
        // With exceptions turned off, a body that isn't JSON gives a discarded value, and the test
        // fails on its own checks instead of on a throw.
        return Json::parse(res->body, nullptr, false);
    }
    // Adds the token through the running server's own store, so it works at once. On failure the
    // result is an empty string, which the service does not accept as a token.
    std::string NewLearner(const std::string& name) {
        std::string error;
        const auto created = Service().Server().Learners().AddToken(name, &error);
        EXPECT_TRUE(created) << error;
        return created ? created->token : std::string();
    }
};

TEST_P(LearningRecordsTest, StoredAndListedNewestFirst) {
    const auto first =
        Post(Service().DemoToken(), "M101", "1",
             R"({"id":"ers-1","text":"Hi! I'm Emma.","score":72.5,"wordScores":[80.0,65.0,72.5]})");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    const auto stored = Json::parse(first->body)["data"];
    EXPECT_EQ(stored["moduleId"], "M101");
    EXPECT_EQ(stored["sentenceNo"], 1);

    const auto second = Post(Service().DemoToken(), "M102", "8",
                             R"({"id":null,"text":"A calm morning.","score":90.0,"wordScores":null})");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200);

    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), 2u);
    // The record posted last comes first, although it belongs to a different module: the order is
    // by arrival, not by module or sentence.
    EXPECT_EQ(list[0]["moduleId"], "M102");
    EXPECT_EQ(list[0]["sentenceNo"], 8);
    // null stays null on the way back. It does not turn into an empty string or an empty list.
    EXPECT_TRUE(list[0]["scorerId"].is_null());
    EXPECT_TRUE(list[0]["wordScores"].is_null());
    EXPECT_EQ(list[0]["score"], 90.0);
    EXPECT_EQ(list[1]["scorerId"], "ers-1");
    EXPECT_EQ(list[1]["text"], "Hi! I'm Emma.");
    EXPECT_EQ(list[1]["score"], 72.5);
    EXPECT_EQ(list[1]["wordScores"], Json::parse("[80.0,65.0,72.5]"));
    // Newer records have larger ids, which agrees with the newest-first order of the list.
    EXPECT_GT(list[0]["id"].get<std::int64_t>(), list[1]["id"].get<std::int64_t>());
    // The time itself differs from run to run, so only its length is compared: 24 characters, with
    // milliseconds and the closing Z.
    EXPECT_EQ(list[0]["receivedAt"].get<std::string>().size(),
              std::string("2024-05-01T09:30:12.345Z").size());
}

#if defined(QUILLORA_HAVE_APP_RECORDS)
// The body exactly as the app writes it: its own record through its own writer.
TEST_P(LearningRecordsTest, TheAppsVoiceRecordRoundTrips) {
    VoiceRecord record;
    // The quotes have to be escaped by the app's writer and read back by the service, or the id
    // would end early.
    record.id = "ers-\"quoted\"";
    record.text = "I\u2019d been a little na\u00efve about the language.";
    // 0.1f is not exactly 0.1: widened to double it would print as 0.10000000149011612. The check
    // on the dumped text below catches that, where a comparison with tolerance would not.
    record.score = 0.1f;
    record.wordScores = std::vector<float>{90.0f, 0.1f, 72.5f};
    const auto res = Post(Service().DemoToken(), "M103", "4", WriteJson(record));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["scorerId"], *record.id);
    EXPECT_EQ(list[0]["text"], *record.text);
    EXPECT_EQ(list[0]["sentenceNo"], 4);
    // Scores come back as written, not widened: 0.1 stays 0.1.
    EXPECT_EQ(list[0]["score"].dump(), "0.1");
    EXPECT_EQ(list[0]["wordScores"].dump(), "[90.0,0.1,72.5]");
}
#endif

TEST_P(LearningRecordsTest, EachLearnerSeesOnlyTheirOwnRecords) {
    const std::string other = NewLearner("mei");
    // Besides keeping learners apart, these bodies show that an integer score is accepted and
    // wordScores may be left out. ASSERT_TRUE only says that a reply came; the lists below show
    // that the records were stored.
    ASSERT_TRUE(Post(other, "M101", "2", R"({"id":"a","text":"Oh, welcome!","score":81})"));
    ASSERT_TRUE(Post(Service().DemoToken(), "M101", "3", R"({"id":"b","text":"How?","score":40})"));
    const auto mine = List(other);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["scorerId"], "a");
    const auto demo = List(Service().DemoToken());
    ASSERT_EQ(demo.size(), 1u);
    EXPECT_EQ(demo[0]["scorerId"], "b");
}

TEST_P(LearningRecordsTest, UnknownModuleOrSentenceIs404AndNothingIsStored) {
    const std::string body = R"({"id":"x","text":"Hi","score":50})";
    // The parts of the path are judged, so a bad number is 404 and not 400. The cases cover an
    // unknown module, numbers outside the module's sentences, text that isn't a whole number, a
    // lesson id in place of a module id, and a number too large for 32 bits.
    for (const auto& [module, no] :
         {std::pair{"M999", "1"}, std::pair{"M101", "13"}, std::pair{"M101", "0"}, std::pair{"M101", "-1"},
          std::pair{"M101", "one"}, std::pair{"M101", "1.0"}, std::pair{"L101", "1"},
          std::pair{"M101", "99999999999"}}) {
        const auto res = Post(Service().DemoToken(), module, no, body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << module << "/" << no;
    }
    // Reads the list back, since a 404 alone would not show that the record was left out of the
    // database.
    EXPECT_TRUE(List(Service().DemoToken()).empty());
}

TEST_P(LearningRecordsTest, MalformedBodiesAre400AndNothingIsStored) {
    // No value is converted to fit: "90" is not a score, 42 is not a text, and one string among
    // the wordScores spoils the whole body. JSON that isn't an object, a cut-off body, a missing
    // or null score and broken UTF-8 are refused the same way.
    for (const std::string body :
         {"", "not json", "[1,2,3]", "\"text\"", "{\"id\":\"x\",\"text\":\"Hi\"", R"({"id":"x","text":"Hi"})",
          R"({"id":"x","text":"Hi","score":"90"})", R"({"id":"x","text":"Hi","score":null})",
          R"({"id":"x","text":42,"score":90})", R"({"id":["x"],"text":"Hi","score":90})",
          R"({"id":"x","text":"Hi","score":90,"wordScores":"90"})",
          R"({"id":"x","text":"Hi","score":90,"wordScores":[90,"80"]})",
          "{\"id\":\"x\",\"text\":\"\xff\xfe\",\"score\":90}"}) {
        const auto res = Post(Service().DemoToken(), "M101", "1", body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << body;
        // The status is repeated as the code in the envelope, so a client that reads only the body
        // learns the same.
        EXPECT_EQ(Json::parse(res->body)["code"], 400) << body;
    }
    EXPECT_TRUE(List(Service().DemoToken()).empty());
}

TEST_P(LearningRecordsTest, KeysInAnotherLetterCaseAndExtraKeysAreAccepted) {
    const auto res = Post(Service().DemoToken(), "M101", "1",
                          R"({"ID":"x","Text":"Hi","SCORE":61,"wordscores":[61],"extra":true})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), 1u);
    // The id was sent as "ID". Had the key been passed over as unknown, like "extra", the post
    // would still have succeeded, but scorerId would be null here.
    EXPECT_EQ(list[0]["scorerId"], "x");
    EXPECT_EQ(list[0]["score"], 61.0);
}

TEST_P(LearningRecordsTest, ThirtyTwoConcurrentClientsAreAllStored) {
    constexpr int kClients = 32;
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    // Holds the threads back until all of them exist. Otherwise the first could finish before the
    // last was started, and the posts would hardly overlap.
    std::atomic<bool> go{false};
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            // {i} becomes an array of one number, so wordScores has the list form the service asks
            // for.
            const Json body{{"id", "ers-" + std::to_string(i)},
                            {"text", "line " + std::to_string(i)},
                            {"score", i},
                            {"wordScores", {i}}};
            // Spreads the posts over sentences 1 to 12 of the module: i = 0 gives 1, i = 11 gives
            // 12 and i = 31 gives 8.
            const auto res = Post(Service().DemoToken(), "M101", std::to_string(i % 12 + 1), body.dump());
            if (res && res->status == 200) ++ok;
        });
    }
    go = true;
    // All threads are joined before ok is read, so the count is final and nothing captured by
    // reference is used after its end.
    for (auto& client : clients) client.join();
    EXPECT_EQ(ok, kClients);
    const auto list = List(Service().DemoToken());
    // Also requires the default page to hold at least 32 records, as List reads only the first
    // page.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kClients));
    std::set<std::string> ids;
    for (const auto& record : list) ids.insert(record["scorerId"].get<std::string>());
    // 32 rows alone could hide one record stored twice and another lost. 32 different ids rule
    // that out.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kClients));
}

TEST_P(LearningRecordsTest, RecordsOutliveTheServer) {
    ASSERT_TRUE(Post(Service().DemoToken(), "M101", "1", R"({"id":"kept","text":"Hi","score":70})"));
    const auto dataDir = Service().DataDir();
    const auto token = Service().DemoToken();
    // A second service on the same data directory, as after a restart.
    auto options = Options();
    // Only the folder is set again; the other options are what the fixture uses.
    options.dataDir = dataDir;
    {
        RunningService restarted(options);
        ASSERT_TRUE(restarted.Started());
        // DemoToken is empty because the service knows the token only when it has just made it.
        // That is why the requests below use the one saved from the first service.
        EXPECT_TRUE(restarted.DemoToken().empty()) << "the demo token is made once";
        auto client = restarted.Client();
        const auto res = client.Get("/SarvettoAPI/api/Learner/Records", restarted.AuthHeaders(token));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const auto list = Json::parse(res->body)["data"];
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["scorerId"], "kept");
    }
}

TEST_P(LearningRecordsTest, RecordsComeInPagesNewestFirst) {
    for (int i = 0; i < 7; ++i) {
        const Json body{{"id", "p-" + std::to_string(i)}, {"text", "Hi"}, {"score", i}};
        const auto res = Post(Service().DemoToken(), "M101", "1", body.dump());
        ASSERT_TRUE(res && res->status == 200);
    }
    const auto all = ListPage(Service().DemoToken(), "");
    EXPECT_EQ(all["data"].size(), 7u);
    // A null nextCursor marks the last page. A client stops there and needs no extra request that
    // returns an empty page.
    EXPECT_TRUE(all["nextCursor"].is_null()) << "one page holds them all";

    std::vector<std::string> seen;
    std::string query = "?limit=3";
    std::vector<std::size_t> sizes;
    // Three pages are expected; the bound of five makes a cursor that never ends fail the checks
    // below instead of looping forever.
    for (int guard = 0; guard < 5; ++guard) {
        const auto page = ListPage(Service().DemoToken(), query);
        sizes.push_back(page["data"].size());
        for (const auto& record : page["data"]) seen.push_back(record["scorerId"]);
        if (page["nextCursor"].is_null()) break;
        ASSERT_TRUE(page["nextCursor"].is_string());
        // The cursor is passed back just as it came. The limit has to be repeated, as it is a
        // parameter of each request.
        query = "?limit=3&cursor=" + page["nextCursor"].get<std::string>();
    }
    // Seven records at three a page make 3, 3 and 1.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 1}));
    // The full order shows that no record is repeated or skipped where one page meets the next.
    EXPECT_EQ(seen, (std::vector<std::string>{"p-6", "p-5", "p-4", "p-3", "p-2", "p-1", "p-0"}));
}

TEST_P(LearningRecordsTest, ALimitOrCursorThatIsNotOneIs400) {
    // Both values must be whole positive numbers with nothing after them: "3x" is not read as 3,
    // and an empty value is not the same as leaving the parameter out. A cursor too large for its
    // type is an error, unlike a limit of that size, which is cut to the ceiling.
    for (const std::string query :
         {"?limit=0", "?limit=-1", "?limit=abc", "?limit=1.5", "?limit=", "?limit=3x", "?cursor=abc",
          "?cursor=0", "?cursor=-5", "?cursor=", "?cursor=99999999999999999999"}) {
        const auto reply = ListPage(Service().DemoToken(), query, 400);
        EXPECT_EQ(reply["code"], 400) << query;
    }
    // More than the ceiling is the ceiling, not an error.
    const auto many = ListPage(Service().DemoToken(), "?limit=99999999999999999999");
    EXPECT_TRUE(many["data"].is_array());
    // A cursor need not name a record that exists. This learner has none, and 12 is still a valid
    // cursor that gives a list.
    EXPECT_TRUE(ListPage(Service().DemoToken(), "?limit=1000&cursor=12")["data"].is_array());
}

TEST_P(LearningRecordsTest, ARecordPostedAgainIsStoredOnceAndAnotherUnderItsIdIsRefused) {
    const std::string body = R"({"id":"ers-once","text":"Hi! I'm Emma.","score":72.5,"wordScores":[80.0]})";
    const auto first = Post(Service().DemoToken(), "M101", "1", body);
    const auto again = Post(Service().DemoToken(), "M101", "1", body);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(again->status, 200) << "a retry after a lost reply is answered like the first";
    // The same row id in both replies shows that the second post found the stored record instead
    // of adding one.
    EXPECT_EQ(Json::parse(again->body)["data"]["id"], Json::parse(first->body)["data"]["id"]);
    // The body is the same, but the sentence in the path is not, so it counts as a different
    // record under a used id. It gets 409, and the record stored first stays as it was.
    const auto other = Post(Service().DemoToken(), "M101", "2", body);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 409);
    EXPECT_EQ(Json::parse(other->body)["code"], 409);
    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["sentenceNo"], 1);
}

QUILLORA_ON_BOTH_BACKENDS(LearningRecordsTest);

TEST(ParsePostedRecord, ReadsTheFourMembers) {
    std::string error;
    const auto record = ParsePostedRecord(R"({"id":7,"text":null,"score":-3.5,"wordScores":[]})", &error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->id, "7");  // a number for the id is kept as its digits, as the app reads it
    // A null text becomes an empty string, whereas an id can stay absent.
    EXPECT_EQ(record->text, "");
    // The score is not held to a range such as 0 to 100; a negative number passes.
    EXPECT_EQ(record->score, -3.5);
    ASSERT_TRUE(record->wordScores);
    // An empty list stays apart from a missing one: wordScores has a value here, with nothing in
    // it.
    EXPECT_TRUE(record->wordScores->empty());
    // 1e999 is well-formed JSON but too large for a double, and it is refused rather than stored
    // as infinity.
    EXPECT_FALSE(ParsePostedRecord(R"({"score":1e999})", &error));
}

// Ten records of 15 MiB texts made a listing of 600 MB: a record holds what the app sends, no more.
TEST(ParsePostedRecord, RefusesFieldsOverTheirLimits) {
    // Writes a JSON array of n scores; n = 3 gives [80,80,80].
    const auto scores = [](std::size_t n) {
        std::string list = "[";
        for (std::size_t i = 0; i < n; ++i) list += (i == 0 ? "80" : ",80");
        return list + "]";
    };
    struct Case {
        std::string body;
        bool accepted;
    };
    // The cases come in pairs, one exactly at a limit and one just over it: 1000 characters of
    // text, 128 of id and 500 word scores. Each body leaves out the other fields, so it can only
    // be refused for the field it fills; score alone is required.
    const Case cases[] = {
        {R"({"score":1,"text":")" + std::string(1000, 'a') + "\"}", true},
        {R"({"score":1,"text":")" + std::string(1001, 'a') + "\"}", false},
        {R"({"score":1,"id":")" + std::string(128, '7') + "\"}", true},
        {R"({"score":1,"id":")" + std::string(129, '7') + "\"}", false},
        {R"({"score":1,"wordScores":)" + scores(500) + "}", true},
        {R"({"score":1,"wordScores":)" + scores(501) + "}", false},
    };
    for (const Case& c : cases) {
        std::string error;
        // On failure it prints the size of the body and the error, as the body itself can run to a
        // thousand characters and more.
        EXPECT_EQ(ParsePostedRecord(c.body, &error).has_value(), c.accepted) << c.body.size() << " " << error;
    }
}

}  // namespace
}  // namespace quillora::services::testing
