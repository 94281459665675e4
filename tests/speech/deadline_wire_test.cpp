// Each kind of request against a server that goes silent or trickles a byte now and then, on the
// real client with its deadlines scaled down: past the deadline the request takes the failure path
// its kind already has, and nothing waits for good.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "scenes/scenes.hpp"
#include "speech/learning_record.hpp"
#include "speech/record_sender.hpp"
#include "tests/platform/http/test_server.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::SlowServer;

// 30 s becomes 1.5 s; the runs below give up after 20 s, long before the stall rule (120 s).
constexpr double Scale = 0.05;

CurlHttpOptions Scaled() {
    CurlHttpOptions options;
    options.deadlineScale = Scale;
    return options;
}

struct SlowCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    SlowServer::Mode mode;
};

class SlowPeer : public ::testing::TestWithParam<SlowCase> {
protected:
    // Members are built in declaration order: curl, audio and microphone exist before Services
    // hands their addresses to the engine. As t is declared last it is destroyed first, while they
    // are still there.
    SlowPeer() : curl(Scaled()), t(Services()) {
        // The test drives the devices from the engine's clock: audio takes the length of the
        // frame, the microphone the absolute time.
        t->AddClockHook([this] {
            audio.Update(t->Clock().FrameTime());
            microphone.Update(t->Clock().Time());
        });
        t->AddPollHook([this] { curl.Poll(); });
        RegisterScenes(*t);
    }
    // The addresses sit in the process environment and in statics, so without this they would
    // reach the next case.
    ~SlowPeer() override {
        unsetenv("QUILLORA_API_URL");
        unsetenv("QUILLORA_ERS_URL");
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &curl;
        s.audio = &audio;
        s.microphone = &microphone;
        // Sources come from the same output that the clock hook updates.
        s.newSoundSource = [this](const SoundSource* from) { return audio.NewSource(from); };
        return s;
    }
    // Frames with a little real time between them, until `done` or 20 s.
    bool Until(const std::function<bool()>& done) {
        // Measured in real time and not in frames, because the client's deadlines pass in real
        // time too. The condition is tested before the first step, so one that already holds costs
        // no frame.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            t.Step();
            // Keeps the loop from spinning while a socket is silent.
            usleep(2000);
        }
        return true;
    }
    void Tap(const char* name) {
        // The element has to exist already, since the result of Find is used at once. A rectangle
        // at x 100 that is 40 wide is tapped at x 120; the step after it lets the engine handle
        // the tap.
        const Rect r = t->Root().Find(name)->ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step();
    }
    // The lesson scene against `api`, with the scorer at `ers`.
    void OpenLesson(const std::string& api, const std::string& ers) {
        // The scene's own setting fills the addresses in again one frame later, from the environment.
        setenv("QUILLORA_API_URL", api.c_str(), 1);
        setenv("QUILLORA_ERS_URL", ers.c_str(), 1);
        SystemLoadingCtrl::LessonID = "42";
        // The statics cover the time before that refill, so they must be set before the scene
        // loads.
        SystemSetting::ApiLinkUrl = api;
        SystemSetting::ERSUrl = ers;
        t->LoadScene("LessonSpeak");
    }

    // The lesson opened as above, and one take of its first row recorded on the single panel
    // and sent.
    void SendOneSingleTake(const std::string& api, const std::string& ers) {
        OpenLesson(api, ers);
        ASSERT_TRUE(Until([&] {
            Element* row = t->Root().Find("LessonSentenceObj#0");
            return row != nullptr && row->GetComponent<LessonSentenceBtn>()->source != nullptr;
        }));
        Tap("SetSingleUIBtn");
        Tap("LessonSentenceObj#0");
        Tap("SingleRecordStart");
        t.Step(30);
        Tap("SingleRecordIng");
    }

    CurlHttp curl;
    NullAudioOutput audio;
    WavFileMicrophone microphone{testing::Voice(3)};
    testing::TestEngine t;
};

// A lesson service answering one sentence, counting the learning records posted to it.
struct Lessons {
    // `audio`: the sentence's audio address; empty for this server's own.
    explicit Lessons(std::string audio = {}) : audioUrl(std::move(audio)) {
        server.Routes().Get("/media/a.mp3", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(mp3.begin(), mp3.end()), "audio/mpeg");
        });
        // One pattern serves both levels: the lesson lists the single module m1, and the module
        // holds one sentence with number 4.
        server.Routes().Get(R"(/api/(Lesson|LessonModule)/.*)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
            // "LessonModule" is searched for because "Lesson" alone occurs in both paths.
            const bool module = req.path.find("LessonModule") != std::string::npos;
            const std::string sentence = R"({"no":4,"text":"It's fine.","audio":")" +
                                         (audioUrl.empty() ? server.Url("/media/a.mp3") : audioUrl) + R"("})";
            res.set_content(module ? R"({"data":{"type":"Story","sentences":[)" + sentence + "]}}"
                                   : std::string(R"({"data":{"modules":[{"id":"m1"}]}})"),
                            "application/json");
        });
        server.Routes().Post(R"(/api/LessonModule/.*)",
                             [this](const httplib::Request&, httplib::Response& res) {
                                 // Atomic, since httplib may run handlers on other threads than
                                 // the one the test reads from.
                                 ++records;
                                 res.set_content("{}", "application/json");
                             });
        // Starts once the routes are in place and the members they use are built.
        server.Start();
    }
    std::string audioUrl;
    testing::TestServer server;
    std::vector<std::uint8_t> mp3 = testing::MakeMp3(0.5f);
    std::atomic<int> records{0};
};

TEST_P(SlowPeer, AScoringPastItsDeadlineEndsOnTheResultStepWithTheListFree) {
    Lessons lessons;
    SlowServer scorer(GetParam().mode);
    ASSERT_NO_FATAL_FAILURE(SendOneSingleTake(lessons.server.Url("/api/"), scorer.Url("/api/")));
    ASSERT_TRUE(t->Root().Find("SingleRecordSend")->Shown());
    ASSERT_TRUE(Until([&] { return t->Root().Find("SingleRecordRusult")->Shown(); }))
        << "still sending after 20 s";
    EXPECT_EQ(scorer.Connections(), 1);
    EXPECT_FALSE(t->Root().Find("SentenseMask")->ActiveInTree());
    EXPECT_FALSE(t->Root().Find("SingleRecordSend")->Shown());
    t.Step(5);
    EXPECT_EQ(lessons.records.load(), 0) << "a failed scoring sends no learning record";
}

TEST_P(SlowPeer, ALessonServicePastTheDeadlineLeavesTheScreenWithoutRows) {
    SlowServer api(GetParam().mode);
    OpenLesson(api.Url("/api/"), api.Url("/ers/"));
    t.Step(3);
    // Shows that a request is really waiting; otherwise the wait below would be satisfied at once
    // by an idle client.
    ASSERT_EQ(curl.InFlight(), 1u);
    ASSERT_TRUE(Until([&] { return curl.InFlight() == 0; })) << "the lesson request never ended";
    t.Step(3);
    // The scene itself survives the failure: its root is still there, with no lesson data and no
    // first row.
    LessonRoot* root = t->Root().Find("LessonRoot")->GetComponent<LessonRoot>();
    EXPECT_FALSE(root->LessonTopInfo.has_value());
    EXPECT_EQ(t->Root().Find("LessonSentenceObj#0"), nullptr);
    EXPECT_EQ(api.Connections(), 1) << "nothing is retried";
}

TEST_P(SlowPeer, ARowsAudioPastItsDeadlineShowsTheMark) {
    SlowServer media(GetParam().mode);
    // The lesson points its audio at the slow server, so the row appears normally and only its
    // sound hangs.
    Lessons lessons(media.Url("/media/a.mp3"));
    OpenLesson(lessons.server.Url("/api/"), lessons.server.Url("/ers/"));
    ASSERT_TRUE(Until([&] { return t->Root().Find("LessonSentenceObj#0") != nullptr; }));
    auto* row = t->Root().Find("LessonSentenceObj#0")->GetComponent<LessonSentenceBtn>();
    t.Step(3);
    // Still false while the request waits, which ties the mark to the deadline and not to the
    // row's creation.
    EXPECT_FALSE(row->AudioFailed());
    ASSERT_TRUE(Until([&] { return row->AudioFailed(); })) << "the audio request never ended";
    EXPECT_TRUE(row->AudioFailedMark->ActiveInTree());
    EXPECT_EQ(row->source, nullptr);
    EXPECT_EQ(media.Connections(), 1);
}

// The record itself is kept, to be sent again (here no token is held, so it waits), unless the
// service's 200 came before the reply stalled: then the service has it.
TEST_P(SlowPeer, ALearningRecordPastTheDeadlineEndsItsRequestAndIsKept) {
    SlowServer api(GetParam().mode);
    SystemSetting::ApiLinkUrl = api.Url("/api/");
    SystemLoadingCtrl::ModuleID = "m1";
    auto& records = t->Root().AddChild("LearningRecord").AddComponent<LearningRecord>();
    RecordSender& sender = BuildRecordSender(t->Root());
    records.Outbox = sender;
    VoiceResult result;
    result.Score = 90;
    records.SentenceRecord(records.SetData(result, "It's fine."), 4);
    t.Step();
    ASSERT_EQ(curl.InFlight(), 1u);
    ASSERT_TRUE(Until([&] { return curl.InFlight() == 0; })) << "the record's request never ended";
    EXPECT_EQ(api.Connections(), 1);
    EXPECT_EQ(sender.Waiting(), GetParam().mode == SlowServer::kSilent ? 1u : 0u);
}

// A server whose reply never ends, for each kind of request: the reply fails at its kind's cap
// (the log names it), well before the deadline, and takes the kind's failure path.
using EndlessReply = SlowPeer;

bool Logged(Engine& engine, const std::string& text) {
    for (const std::string& line : engine.Log().AllLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(EndlessReply, AScoringReplyEndsAtItsCapAsAFailedScoring) {
    Lessons lessons;
    SlowServer scorer(SlowServer::kEndless);
    ASSERT_NO_FATAL_FAILURE(SendOneSingleTake(lessons.server.Url("/api/"), scorer.Url("/api/")));
    ASSERT_TRUE(Until([&] { return t->Root().Find("SingleRecordRusult")->Shown(); }));
    EXPECT_TRUE(Logged(*t, "reply larger than " + std::to_string(ReplyCaps::Scoring) + " bytes"));
    t.Step(5);
    EXPECT_EQ(lessons.records.load(), 0);
}

TEST_F(EndlessReply, ALessonReplyEndsAtEightMebibytesWithoutRows) {
    SlowServer api(SlowServer::kEndless);
    OpenLesson(api.Url("/api/"), api.Url("/ers/"));
    t.Step(3);
    ASSERT_TRUE(Until([&] { return curl.InFlight() == 0; }));
    EXPECT_TRUE(Logged(*t, "lesson not loaded: reply larger than 8388608 bytes"));
    EXPECT_EQ(t->Root().Find("LessonSentenceObj#0"), nullptr);
}

TEST_F(EndlessReply, ARowsAudioEndsAtEightMebibytesWithTheMark) {
    SlowServer media(SlowServer::kEndless);
    Lessons lessons(media.Url("/media/a.mp3"));
    OpenLesson(lessons.server.Url("/api/"), lessons.server.Url("/ers/"));
    ASSERT_TRUE(Until([&] { return t->Root().Find("LessonSentenceObj#0") != nullptr; }));
    auto* row = t->Root().Find("LessonSentenceObj#0")->GetComponent<LessonSentenceBtn>();
    ASSERT_TRUE(Until([&] { return row->AudioFailed(); }));
    EXPECT_TRUE(Logged(*t, "sentence 0 audio failed: reply larger than 8388608 bytes"));
}

// Four tests in two modes make eight runs. The trickling server matters because a limit on idle
// time alone could be held off by its occasional bytes; the silent one never sends any to hold it
// off.
INSTANTIATE_TEST_SUITE_P(Servers, SlowPeer,
                         ::testing::Values(SlowCase{"Silent", SlowServer::kSilent},
                                           SlowCase{"Trickle", SlowServer::kTrickle}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillora
