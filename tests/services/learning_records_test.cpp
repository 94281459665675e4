// Learning records: what the app posts after a scored attempt is stored per learner and
// listed back newest first; bad bodies and unknown sentences are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "services/lesson_routes.hpp"
#include "tests/services/service_fixture.hpp"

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

class LearningRecordsTest : public ServiceTest {
protected:
    httplib::Result Post(const std::string& token, const std::string& module, const std::string& no,
                         const std::string& body) {
        auto client = Service().Client();
        return client.Post("/SarvettoAPI/api/LessonModule/" + module + "/Sentences/" + no + "/ERS",
                           RecordHeaders(token), body, "application/json");
    }
    Json List(const std::string& token) {
        auto client = Service().Client();
        const auto res = client.Get("/SarvettoAPI/api/Learner/Records", Service().AuthHeaders(token));
        EXPECT_TRUE(res);
        if (!res) return Json();
        EXPECT_EQ(res->status, 200);
        return Json::parse(res->body)["data"];
    }
    std::string NewLearner(const std::string& name) {
        std::string error;
        const auto created = Service().Server().Learners().AddToken(name, &error);
        EXPECT_TRUE(created) << error;
        return created ? created->token : std::string();
    }
};

TEST_F(LearningRecordsTest, StoredAndListedNewestFirst) {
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
    EXPECT_EQ(list[0]["moduleId"], "M102");
    EXPECT_EQ(list[0]["sentenceNo"], 8);
    EXPECT_TRUE(list[0]["scorerId"].is_null());
    EXPECT_TRUE(list[0]["wordScores"].is_null());
    EXPECT_EQ(list[0]["score"], 90.0);
    EXPECT_EQ(list[1]["scorerId"], "ers-1");
    EXPECT_EQ(list[1]["text"], "Hi! I'm Emma.");
    EXPECT_EQ(list[1]["score"], 72.5);
    EXPECT_EQ(list[1]["wordScores"], Json::parse("[80.0,65.0,72.5]"));
    EXPECT_GT(list[0]["id"].get<std::int64_t>(), list[1]["id"].get<std::int64_t>());
    EXPECT_EQ(list[0]["receivedAt"].get<std::string>().size(),
              std::string("2024-05-01T09:30:12.345Z").size());
}

#if defined(QUILLORA_HAVE_APP_RECORDS)
// The body exactly as the app writes it: its own record through its own writer.
TEST_F(LearningRecordsTest, TheAppsVoiceRecordRoundTrips) {
    VoiceRecord record;
    record.id = "ers-\"quoted\"";
    record.text = "I\u2019d been a little na\u00efve about the language.";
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

TEST_F(LearningRecordsTest, EachLearnerSeesOnlyTheirOwnRecords) {
    const std::string other = NewLearner("mei");
    ASSERT_TRUE(Post(other, "M101", "2", R"({"id":"a","text":"Oh, welcome!","score":81})"));
    ASSERT_TRUE(Post(Service().DemoToken(), "M101", "3", R"({"id":"b","text":"How?","score":40})"));
    const auto mine = List(other);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["scorerId"], "a");
    const auto demo = List(Service().DemoToken());
    ASSERT_EQ(demo.size(), 1u);
    EXPECT_EQ(demo[0]["scorerId"], "b");
}

TEST_F(LearningRecordsTest, UnknownModuleOrSentenceIs404AndNothingIsStored) {
    const std::string body = R"({"id":"x","text":"Hi","score":50})";
    for (const auto& [module, no] :
         {std::pair{"M999", "1"}, std::pair{"M101", "13"}, std::pair{"M101", "0"}, std::pair{"M101", "-1"},
          std::pair{"M101", "one"}, std::pair{"M101", "1.0"}, std::pair{"L101", "1"},
          std::pair{"M101", "99999999999"}}) {
        const auto res = Post(Service().DemoToken(), module, no, body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << module << "/" << no;
    }
    EXPECT_TRUE(List(Service().DemoToken()).empty());
}

TEST_F(LearningRecordsTest, MalformedBodiesAre400AndNothingIsStored) {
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
        EXPECT_EQ(Json::parse(res->body)["code"], 400) << body;
    }
    EXPECT_TRUE(List(Service().DemoToken()).empty());
}

TEST_F(LearningRecordsTest, KeysInAnotherLetterCaseAndExtraKeysAreAccepted) {
    const auto res = Post(Service().DemoToken(), "M101", "1",
                          R"({"ID":"x","Text":"Hi","SCORE":61,"wordscores":[61],"extra":true})");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["scorerId"], "x");
    EXPECT_EQ(list[0]["score"], 61.0);
}

TEST_F(LearningRecordsTest, ThirtyTwoConcurrentClientsAreAllStored) {
    constexpr int kClients = 32;
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    std::atomic<bool> go{false};
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            const Json body{{"id", "ers-" + std::to_string(i)},
                            {"text", "line " + std::to_string(i)},
                            {"score", i},
                            {"wordScores", {i}}};
            const auto res = Post(Service().DemoToken(), "M101", std::to_string(i % 12 + 1), body.dump());
            if (res && res->status == 200) ++ok;
        });
    }
    go = true;
    for (auto& client : clients) client.join();
    EXPECT_EQ(ok, kClients);
    const auto list = List(Service().DemoToken());
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kClients));
    std::set<std::string> ids;
    for (const auto& record : list) ids.insert(record["scorerId"].get<std::string>());
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kClients));
}

TEST_F(LearningRecordsTest, RecordsOutliveTheServer) {
    ASSERT_TRUE(Post(Service().DemoToken(), "M101", "1", R"({"id":"kept","text":"Hi","score":70})"));
    const auto dataDir = Service().DataDir();
    const auto token = Service().DemoToken();
    // A second service on the same data directory, as after a restart.
    auto options = Options();
    options.dataDir = dataDir;
    {
        RunningService restarted(options);
        ASSERT_TRUE(restarted.Started());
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

TEST(ParsePostedRecord, ReadsTheFourMembers) {
    std::string error;
    const auto record = ParsePostedRecord(R"({"id":7,"text":null,"score":-3.5,"wordScores":[]})", &error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->id, "7");  // a number for the id is kept as its digits, as the app reads it
    EXPECT_EQ(record->text, "");
    EXPECT_EQ(record->score, -3.5);
    ASSERT_TRUE(record->wordScores);
    EXPECT_TRUE(record->wordScores->empty());
    EXPECT_FALSE(ParsePostedRecord(R"({"score":1e999})", &error));
}

}  // namespace
}  // namespace quillora::services::testing
