#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "speech/learning_record.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::RawServer;

const char* Ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";

// Runs frames until the client has nothing in flight (bounded).
void Drain(testing::TestEngine& t, CurlHttp& curl) {
    for (int i = 0; i < 1000; ++i) {
        t.Step();
        if (curl.InFlight() == 0) return;
        usleep(2000);
    }
}

std::string HeadOf(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }
std::string BodyOf(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }

struct Poster : ComponentOf<Poster> {
    static constexpr std::string_view ComponentName = "Poster";
    std::string url;
    std::filesystem::path file;
    std::string reply;
    Task Send() {
        const HttpResponse read = co_await TheEngine().Http().Get(FileAddress(file));
        const HttpResponse r = co_await TheEngine().Http().Post(url, {}, read.body);
        reply = r.Text();
    }
};

struct Wire : ::testing::Test {
    Wire() : t(Services()) { t->AddPollHook([this] { curl.Poll(); }); }
    ~Wire() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &curl;
        return s;
    }
    CurlHttp curl;
    testing::TestEngine t;
};

TEST_F(Wire, TheLearningRecordGoesToItsSentenceWithTheThreeHeadersInOrder) {
    RawServer server(Ok);
    SystemSetting::ApiLinkUrl = server.Url("/SarvettoAPI/api/");
    SystemLoadingCtrl::ModuleID = "m-42";
    SystemLoadingCtrl::token = "abc.def";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    VoiceResult result;
    result.Id = "s-1";
    result.Score = 90;
    result.WordScores = std::vector<float>{72.5f, 0.1f};
    records.StartTask(records.SentenceRecordSend(records.SetData(result, "Say \"caf\xc3\xa9\", please."), 7));
    Drain(t, curl);
    const std::string raw = server.Request();
    const std::string head = HeadOf(raw);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /SarvettoAPI/api/LessonModule/m-42/Sentences/7/ERS HTTP/1.1");
    const auto override = head.find("X-HTTP-Method-Override: POST");
    const auto auth = head.find("Authorization: Bearer abc.def");
    const auto type = head.find("Content-Type: application/json");
    ASSERT_NE(override, std::string::npos) << head;
    ASSERT_NE(auth, std::string::npos) << head;
    ASSERT_NE(type, std::string::npos) << head;
    EXPECT_LT(override, auth);
    EXPECT_LT(auth, type);
    EXPECT_EQ(BodyOf(raw), "{\"id\":\"s-1\",\"text\":\"Say \\\"caf\xc3\xa9\\\", please.\",\"score\":90.0,\"wordScores\":[72.5,0.1]}");
    EXPECT_EQ(t->Log().AllLines(), (std::vector<std::string>{"waiting"}));
}

TEST_F(Wire, TheModuleIdentifierIsOneEncodedPathSegment) {
    RawServer server(Ok);
    SystemSetting::ApiLinkUrl = server.Url("/api/");
    SystemLoadingCtrl::ModuleID = "../Learner/Records?x=1";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    records.SentenceRecord(VoiceRecord{}, 1);
    Drain(t, curl);
    const std::string head = HeadOf(server.Request());
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /api/LessonModule/..%2FLearner%2FRecords%3Fx%3D1/Sentences/1/ERS HTTP/1.1");
}

TEST_F(Wire, TheScoringRequestPostsTheFileWholeWithTheFormDefaultType) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: close\r\n\r\n{\"Score\":81}");
    const auto wav = testing::MakeWav(testing::ToneSamples(0.5f, 8000), 8000);
    const auto path = t->Files().CacheDir() / "myfile.wav";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

    auto& poster = t->Root().AddChild("P").AddComponent<Poster>();
    poster.url = ScoringAddress(server.Url("/api/"), "It's fine, isn't it?");
    poster.file = path;
    poster.StartTask(poster.Send());
    Drain(t, curl);
    EXPECT_EQ(poster.reply, "{\"Score\":81}");
    const std::string raw = server.Request();
    const std::string head = HeadOf(raw);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /api/ERS?stext=It%27s+fine%2c+isn%27t+it%3f HTTP/1.1");
    EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(wav.size())), std::string::npos) << head;
    EXPECT_EQ(head.find("chunked"), std::string::npos);
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    const std::string body = BodyOf(raw);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.end()), wav);
}

}  // namespace
}  // namespace quillora
