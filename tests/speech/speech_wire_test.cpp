/*
 * Checks the exact bytes the speech code puts on the wire, for learning records and for the
 * scoring request, by sending them through the real CurlHttp to in-process servers and reading the
 * raw request back. Requests advance while frames are stepped, because a hook on the engine polls
 * the client. A test therefore starts its server, points the static addresses and lesson state at
 * it, sends, steps frames until the exchange is over, and only then inspects what arrived. Those
 * statics outlive a test, so they are reset afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "scenes/scenes.hpp"
#include "speech/learning_record.hpp"
#include "speech/record_sender.hpp"
#include "speech/voice_scoring.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::RawServer;

// Content-Length counts the two bytes of the empty object, and Connection: close keeps the client
// from reusing the connection for a later request.
const char* Ok =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";

// Runs frames until the client has nothing in flight (bounded).
void Drain(testing::TestEngine& t, CurlHttp& curl) {
    // The check follows the step, so the request must be under way by the end of the first frame,
    // or the wait ends at once. Reaching the bound is silent, and the caller's checks on the
    // received request have to notice it.
    for (int i = 0; i < 1000; ++i) {
        t.Step();
        if (curl.InFlight() == 0) return;
        // The sockets work in real time, so without a pause the thousand frames could be used up
        // before the server answers.
        usleep(2000);
    }
}

std::string HeadOf(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n")); }
// Needs a complete head: the 4 skips the blank line's own bytes, and there is no handling for text
// that lacks it.
std::string BodyOf(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }

struct Wire : ::testing::Test {
    Wire() : t(Services()) {
        t->AddPollHook([this] { curl.Poll(); });
    }
    // This body runs before the members are destroyed, and it keeps one test's module, token and
    // addresses from reaching the next.
    ~Wire() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &curl;
        return s;
    }
    // Declared before t because members are built in this order and destroyed in reverse: the
    // engine receives a pointer to the client, which must outlive it.
    CurlHttp curl;
    testing::TestEngine t;
};

TEST_F(Wire, TheLearningRecordGoesToItsSentenceWithTheThreeHeadersInOrder) {
    RawServer server(Ok);
    SystemSetting::ApiLinkUrl = server.Url("/SarvettoAPI/api/");
    SystemLoadingCtrl::ModuleID = "m-42";
    SystemLoadingCtrl::token = "abc.def";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    records.Outbox = BuildRecordSender(t->Root());
    VoiceResult result;
    result.Id = "s-1";
    result.Score = 90;
    // 0.1f is chosen because widening it to double would print 0.10000000149011612; the body
    // expected below has 0.1.
    result.WordScores = std::vector<float>{72.5f, 0.1f};
    // The text holds quotes, which the JSON must escape, and a two-byte UTF-8 letter, which must
    // pass through unescaped. The 7 becomes the sentence's segment in the address.
    records.StartTask(records.SentenceRecordSend(records.SetData(result, "Say \"caf\xc3\xa9\", please."), 7));
    Drain(t, curl);
    const std::string raw = server.Request();
    const std::string head = HeadOf(raw);
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              "POST /SarvettoAPI/api/LessonModule/m-42/Sentences/7/ERS HTTP/1.1");
    const auto override = head.find("X-HTTP-Method-Override: POST");
    const auto auth = head.find("Authorization: Bearer abc.def");
    const auto type = head.find("Content-Type: application/json");
    ASSERT_NE(override, std::string::npos) << head;
    ASSERT_NE(auth, std::string::npos) << head;
    ASSERT_NE(type, std::string::npos) << head;
    // Comparing the offsets of the three headers in the head proves their order, not just their
    // presence.
    EXPECT_LT(override, auth);
    EXPECT_LT(auth, type);
    EXPECT_EQ(BodyOf(raw),
              "{\"id\":\"s-1\",\"text\":\"Say \\\"caf\xc3\xa9\\\", "
              "please.\",\"score\":90.0,\"wordScores\":[72.5,0.1]}");
    EXPECT_EQ(t->Log().AllLines(), (std::vector<std::string>{"waiting"}));
}

// The service must see nothing but the same record arriving again.
TEST_F(Wire, ARecordSentAgainAfterA503IsTheSameRequestByteForByte) {
    // Replies are given in order, so the first attempt gets the 503 and the second the 200.
    RawServer server(
        std::vector<std::string>{"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
                                 "Connection: close\r\n\r\n",
                                 Ok});
    SystemSetting::ApiLinkUrl = server.Url("/SarvettoAPI/api/");
    SystemLoadingCtrl::ModuleID = "m-42";
    SystemLoadingCtrl::token = "abc.def";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    RecordSender& sender = BuildRecordSender(t->Root());
    records.Outbox = sender;
    VoiceResult result;
    result.Id = "s-2";
    result.Score = 55;
    records.SentenceRecord(records.SetData(result, "Once more."), 3);
    // Drain would not do here: between the 503 and the second attempt nothing is in flight, and
    // only the sender's count shows that work remains. The sleeps add up to at least two seconds,
    // longer than the one second in Retry-After.
    for (int i = 0; i < 2000 && (sender.Waiting() > 0 || curl.InFlight() > 0); ++i) {
        t.Step();
        usleep(1000);
    }
    const std::string first = server.RequestAt(0);
    const std::string again = server.RequestAt(1);
    // Without this, two requests that never came would compare as equal empty strings.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(again, first);
    EXPECT_EQ(sender.Waiting(), 0u);
    EXPECT_EQ(server.RequestAt(2, std::chrono::milliseconds(200)), "") << "nothing after the 200";
}

TEST_F(Wire, TheModuleIdentifierIsOneEncodedPathSegment) {
    RawServer server(Ok);
    SystemSetting::ApiLinkUrl = server.Url("/api/");
    // Left raw, the slashes would add path segments and the question mark would begin a query.
    // Encoded, they become %2F and %3F, the equals sign becomes %3D, and the dots stay as they
    // are.
    SystemLoadingCtrl::ModuleID = "../Learner/Records?x=1";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    records.Outbox = BuildRecordSender(t->Root());
    records.SentenceRecord(VoiceRecord{}, 1);
    Drain(t, curl);
    const std::string head = HeadOf(server.Request());
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              "POST /api/LessonModule/..%2FLearner%2FRecords%3Fx%3D1/Sentences/1/ERS HTTP/1.1");
}

// The single panel itself, on the real client: a lesson from an in-process lesson service, a
// WAV-fed microphone, and a raw scoring server that keeps the request bytes as they came.
TEST(WireSingle, TheScoringRequestPostsTheRecordingWholeWithTheFormDefaultType) {
    testing::TestServer lessons;
    const auto mp3 = testing::MakeMp3(0.5f);
    lessons.Routes().Get("/media/a.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(mp3.begin(), mp3.end()), "audio/mpeg");
    });
    lessons.Routes().Get(
        R"(/api/(Lesson|LessonModule)/.*)", [&](const httplib::Request& req, httplib::Response& res) {
            // One route serves both addresses, so the longer name is tested: "Lesson" occurs in
            // both.
            const bool module = req.path.find("LessonModule") != std::string::npos;
            // The audio address is built when a request arrives, by which time the server has
            // started.
            const std::string sentence =
                R"({"no":4,"text":"It's fine, isn't it?","audio":")" + lessons.Url("/media/a.mp3") + R"("})";
            res.set_content(module ? R"({"data":{"type":"Story","sentences":[)" + sentence + "]}}"
                                   : std::string(R"({"data":{"modules":[{"id":"m1"}]}})"),
                            "application/json");
        });
    lessons.Start();
    RawServer scorer("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n{\"Score\":81}");

    WavFileMicrophone microphone(testing::Voice(2));
    CurlHttp curl;
    NullAudioOutput audio;
    EngineServices services;
    services.http = &curl;
    services.audio = &audio;
    services.microphone = &microphone;
    services.newSoundSource = [&](const SoundSource* from) { return audio.NewSource(from); };
    testing::TestEngine t(services);
    // The microphone follows the engine's clock, so the recording's length depends on frames
    // stepped and not on how fast the test runs.
    t->AddClockHook([&] { microphone.Update(t->Clock().Time()); });
    t->AddPollHook([&] { curl.Poll(); });
    RegisterScenes(*t);
    // The scene's own setting fills the addresses in again one frame later, from the environment.
    setenv("QUILLORA_API_URL", lessons.Url("/api/").c_str(), 1);
    setenv("QUILLORA_ERS_URL", scorer.Url("/api/").c_str(), 1);
    SystemLoadingCtrl::LessonID = "42";
    SystemSetting::ApiLinkUrl = lessons.Url("/api/");
    SystemSetting::ERSUrl = scorer.Url("/api/");
    t->LoadScene("LessonSpeak");
    // Returns the condition's final value, so running out of frames shows up as false.
    auto until = [&](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            t.Step();
            usleep(1000);
        }
        return done();
    };
    auto tap = [&](const char* name) {
        const Rect r = t->Root().Find(name)->ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step();
    };
    // The row must have its audio source as well as exist before the taps begin.
    ASSERT_TRUE(until([&] {
        Element* row = t->Root().Find("LessonSentenceObj#0");
        return row != nullptr && row->GetComponent<LessonSentenceBtn>()->source != nullptr;
    }));
    tap("SetSingleUIBtn");
    tap("LessonSentenceObj#0");
    t.Step();
    tap("SingleRecordStart");
    // With the frame of the stopping tap this makes 45 frames, which at 30 a second is 1.5 s, or
    // 12000 samples at 8000 a second.
    t.Step(44);
    tap("SingleRecordIng");  // 1.5 s after the start
    const bool reached = until([&] { return t->Root().Find("SingleRecordRusult")->Shown(); });
    // Cleared before the assertion on reached, since a failed ASSERT returns at once and would
    // leave them set for later tests.
    unsetenv("QUILLORA_API_URL");
    unsetenv("QUILLORA_ERS_URL");
    SystemLoadingCtrl::ResetForTests();
    SystemSetting::ResetForTests();
    ASSERT_TRUE(reached);

    std::ifstream file(t->Files().CacheDir() / "myfile.wav", std::ios::binary);
    const std::string wav{std::istreambuf_iterator<char>(file), {}};
    // A 44-byte header and two bytes for each of 12000 samples: 24044 bytes.
    ASSERT_EQ(wav.size(), 44u + 2u * 12000u);
    const std::string raw = scorer.Request();
    const std::string head = HeadOf(raw);
    // The sentence, then the flag asking for each word's times and sounds.
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              "POST /api/ERS?stext=It%27s+fine%2c+isn%27t+it%3f&detail=phones HTTP/1.1");
    EXPECT_NE(head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(wav.size())), std::string::npos) << head;
    EXPECT_EQ(head.find("chunked"), std::string::npos);
    // curl can add Expect: 100-continue to a large POST and hold the body back for the server's
    // go-ahead.
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    EXPECT_EQ(head.find("Authorization"), std::string::npos);
    EXPECT_EQ(BodyOf(raw), wav);
    EXPECT_EQ(t->Root().Find("RecordRusultImage")->GetImage()->picture, "score_3");
}

}  // namespace
}  // namespace quillora
