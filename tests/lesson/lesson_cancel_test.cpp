// Leaving the lesson screen while its downloads are on the way: every transfer of the scene
// ends with it, on the test double and on the real client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/http/curl_http.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/platform/http/test_server.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::LessonScene;
using testing::SentenceSpec;

const std::vector<SentenceSpec> ThreeSentences = {{"One.", "Amy"}, {"Two.", "Ben"}, {"Three.", "Amy"}};
constexpr const char* ModuleAudio = "http://media.test/m1/all.mp3";
constexpr int Never = 100000;  // polls: a reply that stays on the way for the test's length

// Loads a scene with nothing in it, as the system menu does when it switches screens.
void Leave(testing::TestEngine& t) {
    t->RegisterScene("Elsewhere", [](Engine&, Element&) {});
    t->LoadScene("Elsewhere");
    t.Step();
}

struct CancelCase {
    const char* name;
    // Holds some replies back, opens the lesson and runs it until those are on the way.
    std::function<void(LessonScene&)> underWay;
    std::size_t inFlight;  // the scene's transfers under way when it is left
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class LessonLeftMidDownload : public ::testing::TestWithParam<CancelCase> {};

TEST_P(LessonLeftMidDownload, LeavesNoTransferRunningAndNothingResumes) {
    const CancelCase& c = GetParam();
    LessonScene s;
    s.Serve("Dialog", ThreeSentences);
    json module = LessonScene::ModuleReply("Dialog", ThreeSentences);
    module["data"]["audio"] = ModuleAudio;
    s.http.ReplyText(s.Base() + "LessonModule/m1", module.dump());
    c.underWay(s);
    ASSERT_EQ(s.http.InFlight(), c.inFlight);
    ASSERT_EQ(s.http.Cancelled(), 0u);
    const std::size_t sent = s.http.Requests().size();

    Leave(s.t);
    EXPECT_EQ(s.http.InFlight(), 0u);
    EXPECT_EQ(s.http.Cancelled(), c.inFlight);
    EXPECT_EQ(s.t->RequestsInFlight(), 0u);
    // Nothing of the old scene goes on: no request follows, no clip is decoded.
    s.Step(10);
    EXPECT_EQ(s.http.Requests().size(), sent);
    EXPECT_EQ(s.http.InFlight(), 0u);
    EXPECT_EQ(Mp3Decoder::Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cancel, LessonLeftMidDownload,
    ::testing::Values(
        CancelCase{"TheLessonHeader",
                   [](LessonScene& s) {
                       s.http.Reply(
                           s.Base() + "Lesson/42",
                           FakeReply{200, BytesOf(LessonScene::HeaderReply({"m1"}).dump()), "", Never});
                       s.Open();
                       s.Step(3);
                   },
                   1},
        CancelCase{"TheModule",
                   [](LessonScene& s) {
                       s.http.SetHandler([&s](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
                           if (spec.url != s.Base() + "LessonModule/m1") return std::nullopt;
                           return FakeReply{200, {}, "", Never};
                       });
                       s.Open();
                       s.Step(3);
                   },
                   1},
        CancelCase{"TheRowsAudioAndTheLessonAudio",
                   [](LessonScene& s) {
                       s.http.SetHandler([](const HttpRequestSpec& spec) -> std::optional<FakeReply> {
                           if (spec.url.rfind("http://media.test/", 0) != 0) return std::nullopt;
                           return FakeReply{200, {}, "", Never};
                       });
                       s.Open();
                       for (int i = 0; i < 30 && s.Rows().size() < ThreeSentences.size(); ++i) s.Step();
                       s.Step();
                       s.Tap("LessonAudioOpenBtn");
                   },
                   ThreeSentences.size() + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows whose clips are still being decoded a slice a frame give their decoders up with the scene.
TEST(LessonLeftMidDownload, ClipsStillDecodingAreDropped) {
    LessonScene s;
    // Long enough that the rows' clips take more than one frame's work to read.
    s.mp3 = testing::MakeMp3(60, 44100);
    std::vector<SentenceSpec> sentences;
    for (int i = 0; i < 12; ++i) sentences.emplace_back("Sentence " + std::to_string(i) + ".");
    s.Serve("Story", sentences);
    s.Open();
    for (int i = 0; i < 60 && Mp3Decoder::Pending() == 0; ++i) s.Step();
    ASSERT_GT(Mp3Decoder::Pending(), 0u);
    Leave(s.t);
    EXPECT_EQ(Mp3Decoder::Pending(), 0u);
    EXPECT_EQ(s.http.InFlight(), 0u);
}

// The same on the real client: the transfers leave curl's list at once (their connections are
// closed), while the server still holds every reply back.
TEST(LessonLeftMidDownload, TheRealClientDropsTheRowsTransfers) {
    testing::TestServer server;
    std::atomic<bool> release{false};
    std::atomic<int> media{0};
    server.Routes().Get(R"(/api/Lesson/42)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(LessonScene::HeaderReply({"m1"}).dump(), "application/json");
    });
    server.Routes().Get(
        R"(/api/LessonModule/m1)", [&server](const httplib::Request&, httplib::Response& res) {
            std::vector<SentenceSpec> sentences = ThreeSentences;
            for (std::size_t i = 0; i < sentences.size(); ++i)
                sentences[i].audio = server.Url("/media/" + std::to_string(i) + ".mp3");
            res.set_content(LessonScene::ModuleReply("Dialog", sentences).dump(), "application/json");
        });
    server.Routes().Get(R"(/media/.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++media;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("late", "audio/mpeg");
    });
    server.Start();

    CurlHttp curl;
    NullAudioOutput audio;
    EngineServices services;
    services.http = &curl;
    services.audio = &audio;
    services.requestsInFlight = [&curl] { return curl.InFlight(); };
    services.newSoundSource = [](const SoundSource*) { return std::make_shared<SoundSource>(); };
    testing::TestEngine engine(services);
    engine->AddPollHook([&] { curl.Poll(); });
    RegisterScenes(*engine);
    SystemLoadingCtrl::LessonID = "42";
    SystemLoadingCtrl::token = "tok";
    SystemSetting::ApiLinkUrl = server.Url("/api/");
    engine->LoadScene("LessonSpeak");
    for (int i = 0; i < 2000 && !(media == 3 && curl.InFlight() == 3); ++i) {
        engine.Step();
        usleep(2000);
    }
    const std::size_t underWay = curl.InFlight();
    const int asked = media;
    Leave(engine);
    const std::size_t afterLeaving = curl.InFlight();
    release = true;
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(underWay, 3u);
    EXPECT_EQ(afterLeaving, 0u);
}

}  // namespace
}  // namespace quillora
