/*
 * Exercises coroutine tasks that components start and the engine resumes: when a wait ends, how a
 * value or a fault passes from an awaited task to the one awaiting it, and when a coroutine frame
 * is destroyed. StartTask runs a task to its first wait at once, and the rest happens inside Step,
 * so the tests can count frames exactly. Components note the frame numbers or step names they
 * reach. Counters shared with the test record resumes and destroyed frames, and can still be read
 * when the component is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// Counts what happens to a coroutine frame from outside the component that owns it.
struct FrameWitness {
    // Shared pointers, because copies of the witness travel into coroutine frames by value and
    // must still count into the test's own numbers.
    std::shared_ptr<int> resumed;
    std::shared_ptr<int> destroyed;
    // Meant as a local of a coroutine: its destructor runs when the frame goes, whether the body
    // reached its end or was dropped at a wait.
    struct Guard {
        std::shared_ptr<int> destroyed;
        ~Guard() { ++*destroyed; }
    };
};

struct Tasker : ComponentOf<Tasker> {
    static constexpr std::string_view ComponentName = "Tasker";
    std::vector<std::int64_t> resumedAt;
    std::shared_ptr<bool> flag = std::make_shared<bool>(false);

    Task<> Seconds(double s) {
        resumedAt.push_back(TheEngine().Clock().Frame());
        co_await WaitSeconds{s};
        resumedAt.push_back(TheEngine().Clock().Frame());
    }
    Task<> UntilFlag() {
        // The predicate holds its own share of the flag, so it does not reach through the
        // component to read it.
        Completion untilFlag{[f = flag] { return *f; }};
        co_await untilFlag;
        resumedAt.push_back(TheEngine().Clock().Frame());
    }
    Task<> Frames(int n) {
        for (int i = 0; i < n; ++i) {
            co_await NextFrame{};
            resumedAt.push_back(TheEngine().Clock().Frame());
        }
    }
    // The parameters are taken by value because the coroutine outlives the call; references to the
    // caller's temporaries would dangle after the first wait.
    Task<> Witnessed(FrameWitness w, std::shared_ptr<bool> until) {
        // Made before the first wait, so a task that is dropped while waiting is counted as well.
        FrameWitness::Guard guard{w.destroyed};
        Completion done{[until] { return *until; }};
        co_await done;
        ++*w.resumed;
    }
    Task<> Throws() {
        // Waiting first makes the fault arise when the engine resumes the task, not inside
        // StartTask.
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
};

TEST(Tasks, FirstStepRunsAtOnceAndWaitSecondsUsesTheEngineClock) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Tasker>();
    t.Step();
    c.StartTask(c.Seconds(3));
    EXPECT_EQ(c.resumedAt, (std::vector<std::int64_t>{1}));
    // 89 frames of 1/30 s make about 2.97 s, just short of the 3 asked for.
    t.Step(89);
    EXPECT_EQ(c.resumedAt.size(), 1u);
    t.Step();
    // 90 frames of 1/30 s are 3 seconds.
    EXPECT_EQ(c.resumedAt, (std::vector<std::int64_t>{1, 91}));
    EXPECT_EQ(c.RunningTasks(), 0u);
}

TEST(Tasks, NextFrameAndCompletion) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Tasker>();
    // Started at frame 0, before any Step, so the three waits end in frames 1, 2 and 3.
    c.StartTask(c.Frames(3));
    t.Step(3);
    EXPECT_EQ(c.resumedAt, (std::vector<std::int64_t>{1, 2, 3}));
    c.resumedAt.clear();
    c.StartTask(c.UntilFlag());
    t.Step(5);
    EXPECT_TRUE(c.resumedAt.empty());
    *c.flag = true;
    t.Step();
    // Three frames, then five with the flag down, then one more: the task goes on in frame 9, the
    // first after the flag was raised.
    EXPECT_EQ(c.resumedAt, (std::vector<std::int64_t>{9}));
}

TEST(Tasks, DestroyedComponentNeverResumesItsTask) {
    TestEngine t;
    FrameWitness w{std::make_shared<int>(0), std::make_shared<int>(0)};
    auto go = std::make_shared<bool>(false);
    Element& e = t->Root().AddChild("E");
    auto& c = e.AddComponent<Tasker>();
    c.StartTask(c.Witnessed(w, go));
    // The component goes before the flag is raised, so the task would be due in the very next
    // frame if anything still held it.
    e.RemoveComponent(c);
    *go = true;
    // Under AddressSanitizer a resume into the freed component would also be reported here.
    t.Step(3);
    EXPECT_EQ(*w.resumed, 0);
    EXPECT_EQ(*w.destroyed, 1);  // the frame went with its component, at the end of the frame
    EXPECT_EQ(e.GetComponent<Tasker>(), nullptr);

    // The same when the element goes.
    FrameWitness v{std::make_shared<int>(0), std::make_shared<int>(0)};
    auto later = std::make_shared<bool>(false);
    Element& other = t->Root().AddChild("F");
    auto& d = other.AddComponent<Tasker>();
    d.StartTask(d.Witnessed(v, later));
    // One frame passes first, so here the task has already been waiting through a frame when its
    // element is destroyed.
    t.Step();
    other.Destroy();
    *later = true;
    t.Step(5);
    EXPECT_EQ(*v.resumed, 0);
    EXPECT_EQ(*v.destroyed, 1);
    EXPECT_EQ(t->Root().Find("F"), nullptr);

    // And a task whose component stays is resumed once.
    FrameWitness kept{std::make_shared<int>(0), std::make_shared<int>(0)};
    auto now = std::make_shared<bool>(false);
    auto& k = t->Root().AddChild("G").AddComponent<Tasker>();
    k.StartTask(k.Witnessed(kept, now));
    *now = true;
    t.Step(2);
    EXPECT_EQ(*kept.resumed, 1);
    // A task that reaches its end frees its frame too, and only once.
    EXPECT_EQ(*kept.destroyed, 1);
}

TEST(Tasks, AFaultInATaskEndsOnlyThatTask) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Tasker>();
    // Started ahead of Frames, so the fault comes first in the frame and would show if it held up
    // the tasks after it.
    c.StartTask(c.Throws());
    c.StartTask(c.Frames(2));
    t.Step(3);
    EXPECT_EQ(c.resumedAt.size(), 2u);
    EXPECT_EQ(c.RunningTasks(), 0u);
    ASSERT_FALSE(t->Log().AllLines().empty());
    EXPECT_NE(t->Log().AllLines().back().find("boom"), std::string::npos);
}

// Tasks that return values and await each other, and cancellation of a whole chain.
struct Chain : ComponentOf<Chain> {
    static constexpr std::string_view ComponentName = "Chain";
    std::vector<std::string> steps;

    Task<int> Twice(int n) {
        co_await NextFrame{};
        steps.push_back("twice " + std::to_string(n));
        co_return 2 * n;
    }
    // Has no wait of its own, so awaiting it costs no frame.
    Task<int> Immediate(int n) { co_return n + 1; }
    Task<std::string> Nested() {
        // Twice(3) gives 6 one frame later, and Immediate(6) gives 7 in that same frame; the half
        // second is counted from there.
        const int a = co_await Twice(3);
        const int b = co_await Immediate(a);
        co_await WaitSeconds{0.5};
        co_return std::to_string(a) + "," + std::to_string(b);
    }
    Task<> Root() {
        steps.push_back("root begins");
        const std::string got = co_await Nested();
        steps.push_back("root got " + got);
    }
    Task<int> Faulty() {
        co_await NextFrame{};
        throw std::runtime_error("child fault");
    }
    Task<> AwaitsFaulty() {
        // Faulty throws and has no value to give; the await yields 0 and this task goes on instead
        // of failing in turn.
        const int v = co_await Faulty();
        steps.push_back("after fault " + std::to_string(v));
    }
    Task<> Guarded(FrameWitness w, std::shared_ptr<bool> until) {
        FrameWitness::Guard guard{w.destroyed};
        Completion done{[until] { return *until; }};
        co_await done;
        ++*w.resumed;
    }
    Task<> AwaitsGuarded(FrameWitness w, std::shared_ptr<bool> until) {
        // This guard and the one in Guarded add to the same counter, so 2 means that both frames
        // are gone.
        FrameWitness::Guard outer{w.destroyed};
        co_await Guarded(w, until);
        ++*w.resumed;
    }
};

TEST(Tasks, ATaskAwaitsAnotherAndGetsItsValueInTheFramesItsWaitsTake) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Chain>();
    c.StartTask(c.Root());
    EXPECT_EQ(c.steps, std::vector<std::string>{"root begins"});
    t.Step();
    EXPECT_EQ(c.steps, (std::vector<std::string>{"root begins", "twice 3"}));
    // The wait begins in frame 1, where Twice returned, and so ends in frame 16; 14 more steps
    // reach only frame 15.
    t.Step(14);  // 0.5 s are 15 frames
    EXPECT_EQ(c.steps.size(), 2u);
    t.Step();
    EXPECT_EQ(c.steps.back(), "root got 6,7");
    t.Step();
    EXPECT_EQ(c.RunningTasks(), 0u);
}

TEST(Tasks, AFaultInAnAwaitedTaskGivesTheAwaitingTaskAnEmptyValue) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Chain>();
    c.StartTask(c.AwaitsFaulty());
    t.Step(2);
    EXPECT_EQ(c.steps, std::vector<std::string>{"after fault 0"});
    EXPECT_NE(t->Log().AllLines().back().find("child fault"), std::string::npos);
}

TEST(Tasks, CancellingATaskDestroysTheTasksItAwaitsAndNothingResumes) {
    TestEngine t;
    auto& c = t->Root().AddChild("E").AddComponent<Chain>();
    FrameWitness w{std::make_shared<int>(0), std::make_shared<int>(0)};
    auto until = std::make_shared<bool>(false);
    const auto id = c.StartTask(c.AwaitsGuarded(w, until));
    const auto other = c.StartTask(c.Root());
    t.Step();
    EXPECT_TRUE(c.TaskRunning(id));
    // Cancelling acts at once: the checks below run without a Step in between, unlike the removal
    // of a component, whose frame goes later.
    c.CancelTask(id);
    EXPECT_FALSE(c.TaskRunning(id));
    EXPECT_EQ(*w.destroyed, 2);  // the awaited task's frame went with its awaiting one
    *until = true;
    // The other task needs 16 frames in all, one for Twice and 15 for the half second, so 20 more
    // are enough to finish it.
    t.Step(20);
    EXPECT_EQ(*w.resumed, 0);
    // The other task of the component goes on; a second cancel of the same id does nothing.
    c.CancelTask(id);
    EXPECT_EQ(c.steps.back(), "root got 6,7");
    EXPECT_FALSE(c.TaskRunning(other));
}

}  // namespace
}  // namespace quillora
