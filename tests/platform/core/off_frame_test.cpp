#include "platform/core/off_frame.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

struct Waiter : ComponentOf<Waiter> {
    static constexpr std::string_view ComponentName = "Waiter";
    std::vector<std::string> results;
    std::vector<std::int64_t> resumedAt;

    Task<> Await(FrameWorker* worker, std::function<std::string()> work) {
        std::string result = co_await OffFrame(worker, std::move(work));
        results.push_back(std::move(result));
        resumedAt.push_back(TheEngine().Clock().Frame());
    }
};

// Work held by the test until it lets it go, so that what the frames do meanwhile is seen.
struct HeldWork {
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::function<std::string()> Returning(std::string value) const {
        return [gate = released, value = std::move(value)] {
            gate.wait();
            return value;
        };
    }
};

// The worker's thread on a busy machine may take a while to be scheduled: up to 20 s.
void WaitIdle(const FrameWorker& worker) {
    for (int i = 0; i < 10000 && worker.Pending() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(OffFrame, FramesGoOnWhileTheWorkRunsAndTheTaskResumesInAFrameAfterIt) {
    TestEngine t;
    FrameWorker worker;
    auto& c = t->Root().AddChild("E").AddComponent<Waiter>();
    HeldWork held;
    t.Step();
    c.StartTask(c.Await(&worker, held.Returning("decoded")));
    // The work waits for the test: were it run inside a frame, this step would never return.
    t.Step(5);
    EXPECT_TRUE(c.results.empty());
    EXPECT_EQ(worker.Pending(), 1u);
    held.release->set_value();
    WaitIdle(worker);
    t.Step();
    EXPECT_EQ(c.results, std::vector<std::string>{"decoded"});
    EXPECT_EQ(worker.Pending(), 0u);
    EXPECT_EQ(c.RunningTasks(), 0u);
}

TEST(OffFrame, WithoutAWorkerTheWorkRunsAtOnceAndAThrowingWorkGivesAnEmptyValue) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Waiter>();
    t.Step();
    c.StartTask(c.Await(nullptr, [] { return std::string("at once"); }));
    EXPECT_EQ(c.results, std::vector<std::string>{"at once"});

    FrameWorker worker;
    c.StartTask(c.Await(&worker, []() -> std::string { throw std::runtime_error("broken picture"); }));
    WaitIdle(worker);
    t.Step();
    ASSERT_EQ(c.results.size(), 2u);
    EXPECT_EQ(c.results[1], "");
}

TEST(OffFrame, ATaskGoneBeforeItsWorkEndsLeavesTheWorkToFinishAlone) {
    TestEngine t;
    FrameWorker worker;
    HeldWork held;
    Element& e = t->Root().AddChild("E");
    auto& c = e.AddComponent<Waiter>();
    t.Step();
    c.StartTask(c.Await(&worker, held.Returning("nobody waits")));
    e.Destroy();
    t.Step(2);
    held.release->set_value();
    // Under AddressSanitizer a result written into the gone task would be reported here.
    WaitIdle(worker);
    EXPECT_EQ(worker.Pending(), 0u);
    t.Step(2);
}

}  // namespace
}  // namespace quillora
