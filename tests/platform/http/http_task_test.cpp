// co_await of a request inside a component's task, through the engine's frame loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "platform/http/fake_http.hpp"
#include "tests/platform/http/test_server.hpp"

namespace quillora {
namespace {

// Records what its tasks do in fields the tests read from outside. steps keeps the order, so a
// Load still waiting shows "sent" alone, and resumedFrame stays -1 until a reply has let Load go
// on.
struct Downloader : ComponentOf<Downloader> {
    static constexpr std::string_view ComponentName = "Downloader";

    std::vector<std::string> steps;
    std::int64_t resumedFrame = -1;
    HttpResponse reply;

    // Parameters by value: the task outlives the call that starts it.
    Task<> Load(std::string url, HttpHeaders headers) {
        steps.emplace_back("sent");
        reply = co_await TheEngine().Http().Get(url, headers);
        resumedFrame = TheEngine().Clock().Frame();
        steps.push_back(reply.Failed() ? "failed: " + reply.error : "got: " + reply.Text());
    }
    Task<> Upload(std::string url, std::vector<std::uint8_t> body) {
        reply = co_await TheEngine().Http().Post(url, {}, body);
        steps.push_back(reply.Failed() ? "failed" : "posted: " + reply.Text());
    }
    // Touches nothing of the component after the reply, so a resumption that should not
    // happen shows in `resumed` even without a memory checker.
    Task<> Await(std::string url, std::shared_ptr<int> resumed) {
        const HttpResponse late = co_await TheEngine().Http().Get(url, {});
        ++*resumed;
    }
};

// Runs an engine over a client that the test owns. The services and both lambdas refer to that
// client, so it has to be declared before this object and destroyed after it.
class HttpInEngine {
public:
    explicit HttpInEngine(HttpClient& http)
        : dir_(std::filesystem::temp_directory_path() /
               ("quillora-http-task-" + std::to_string(::getpid()))) {
        EngineServices services;
        services.http = &http;
        services.requestsInFlight = [&http] { return http.InFlight(); };
        engine_ = std::make_unique<Engine>(services, Files(dir_ / "data", dir_ / "cache"));
        // Polling happens inside Step, so a test decides by its calls to Step when a delayed reply
        // can arrive.
        engine_->AddPollHook([&http] { http.Poll(); });
    }
    ~HttpInEngine() {
        // As a member the engine would otherwise outlive this body, and its directories would be
        // removed while it still existed.
        engine_.reset();
        std::filesystem::remove_all(dir_);
    }
    Engine& operator*() { return *engine_; }
    Engine* operator->() { return engine_.get(); }

private:
    std::filesystem::path dir_;
    std::unique_ptr<Engine> engine_;
};

TEST(HttpTask, TaskResumesInTheFrameWhoseStepDeliversTheReply) {
    FakeHttp http;
    // The last value is the poll that delivers. Frame 1 is over before the request exists, so
    // polls one, two and three fall in frames 2, 3 and 4.
    http.Reply("http://h/Lesson/7", FakeReply{200, BytesOf("lesson"), "", 3});
    HttpInEngine engine(http);
    auto& c = engine->Root().AddChild("Loader").AddComponent<Downloader>();
    engine->Step(1.0f / 30);  // frame 1
    c.StartTask(c.Load("http://h/Lesson/7", {{"Authorization", "Bearer x"}}));
    // StartTask runs the body up to its first suspension before it returns, so "sent" is there
    // without a step.
    EXPECT_EQ(c.steps, std::vector<std::string>{"sent"});
    engine->Step(1.0f / 30);  // frame 2: first poll
    engine->Step(1.0f / 30);  // frame 3
    EXPECT_EQ(c.steps.size(), 1u);
    engine->Step(1.0f / 30);  // frame 4: third poll delivers, the task goes on in the same step
    EXPECT_EQ(c.resumedFrame, 4);
    EXPECT_EQ(c.steps, (std::vector<std::string>{"sent", "got: lesson"}));
    EXPECT_EQ(http.Requests().at(0).Header("Authorization"), "Bearer x");
    EXPECT_EQ(c.RunningTasks(), 0u);
}

TEST(HttpTask, FailedRequestIsAValueTheTaskSees) {
    FakeHttp http;
    http.ReplyError("http://h/x", "Couldn't connect to server");
    HttpInEngine engine(http);
    auto& c = engine->Root().AddChild("Loader").AddComponent<Downloader>();
    c.StartTask(c.Load("http://h/x", {}));
    engine->Step(1.0f / 30);
    EXPECT_EQ(c.steps.back(), "failed: Couldn't connect to server");
}

TEST(HttpTask, ReplyReadyAtOnceDoesNotSuspend) {
    FakeHttp http;
    http.SetDefaultDelay(0);
    http.ReplyText("http://h/x", "now");
    HttpInEngine engine(http);
    auto& c = engine->Root().AddChild("Loader").AddComponent<Downloader>();
    // With a delay of 0 the reply is there when it is awaited, so the body runs to its end inside
    // StartTask and no Step is needed.
    c.StartTask(c.Load("http://h/x", {}));
    EXPECT_EQ(c.steps, (std::vector<std::string>{"sent", "got: now"}));
}

TEST(HttpTask, DestroyingTheComponentDropsTheWaitingTask) {
    FakeHttp http;
    // Due at the second poll, while the step that removes the component polls once, so both
    // requests are still waiting when it goes.
    http.Reply("http://h/x", FakeReply{200, BytesOf("late"), "", 2});
    HttpInEngine engine(http);
    Element& element = engine->Root().AddChild("Loader");
    auto& c = element.AddComponent<Downloader>();
    c.StartTask(c.Load("http://h/x", {}));
    auto resumed = std::make_shared<int>(0);
    c.StartTask(c.Await("http://h/x", resumed));
    EXPECT_EQ(resumed.use_count(), 2) << "the waiting task holds its own copy";
    element.RemoveComponent(c);
    engine->Step(1.0f / 30);
    // The component went at the end of that frame, and its requests with it.
    EXPECT_EQ(http.InFlight(), 0u);
    EXPECT_EQ(http.Cancelled(), 2u);
    // These steps go past the second poll, the moment at which a task left behind would have
    // resumed.
    engine->Step(1.0f / 30);
    engine->Step(1.0f / 30);
    EXPECT_EQ(http.InFlight(), 0u);  // the reply was delivered to nobody, and nothing crashed
    EXPECT_EQ(*resumed, 0) << "a task of a removed component went on after its reply";
    EXPECT_EQ(resumed.use_count(), 1) << "the dropped task's frame was not freed";
}

TEST(HttpTask, ACancelledTaskStopsItsTransferOnTheRealClient) {
    testing::TestServer server;
    server.Routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // The handler is still asleep when the task is cancelled, and the 400 ms wait further down
        // outlasts it, so a transfer left running would have its reply ready for the last step.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late", "text/plain");
    });
    server.Start();
    CurlHttp http;
    HttpInEngine engine(http);
    auto& c = engine->Root().AddChild("Loader").AddComponent<Downloader>();
    const auto id = c.StartTask(c.Load(server.Url("/slow"), {}));
    engine->Step(1.0f / 30);
    EXPECT_EQ(http.InFlight(), 1u);
    c.CancelTask(id);
    // No step lies between the cancel and this check: the transfer leaves the client during
    // CancelTask itself.
    EXPECT_EQ(http.InFlight(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    engine->Step(1.0f / 30);
    EXPECT_EQ(c.steps, std::vector<std::string>{"sent"}) << "the cancelled task went on";
}

TEST(HttpTask, RealClientThroughTheFrameLoop) {
    testing::TestServer server;
    server.Routes().Post("/api/ERS", [](const httplib::Request& req, httplib::Response& res) {
        // The answer depends on the size of the body that arrived: 44 bytes give {"Score":44}, so
        // the final check covers the upload as well as the reply.
        res.set_content(R"({"Score":)" + std::to_string(req.body.size()) + "}", "application/json");
    });
    server.Start();
    CurlHttp http;
    HttpInEngine engine(http);
    auto& c = engine->Root().AddChild("Panel").AddComponent<Downloader>();
    c.StartTask(c.Upload(server.Url("/api/ERS?stext=Hi."), std::vector<std::uint8_t>(44, 0)));
    EXPECT_EQ(engine->RequestsInFlight(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A real transfer takes an unknown number of frames, so the loop steps until the task records
    // something. On a hang the deadline ends it, and the check below fails on empty steps.
    while (c.steps.empty() && std::chrono::steady_clock::now() < deadline) {
        engine->Step(1.0f / 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(c.steps, std::vector<std::string>{R"(posted: {"Score":44})"});
}

}  // namespace
}  // namespace quillora
