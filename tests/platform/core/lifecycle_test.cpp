/*
 * Checks the order in which the engine runs component hooks. Recorder components write their id
 * and the hook's name into one shared vector, and each test compares whole sequences of entries. A
 * test builds a small tree under the engine's root, advances it with Step and then reads the
 * vector. Destructors write there too, so the same sequences show when removed components,
 * replaced scenes and kept objects really go. Several tests clear the vector midway to look at a
 * single frame alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// At namespace scope because destructors write to it when the test's own references are no longer
// usable, even while the engine is being torn down.
std::vector<std::string> journal;

struct Recorder : ComponentOf<Recorder> {
    static constexpr std::string_view ComponentName = "Recorder";
    // A clone carries the same id, so after cloning two equal entries stand for two components.
    std::string id;
    bool removeSelfInUpdate = false;
    explicit Recorder(std::string name = {}) : id(std::move(name)) {}
    ~Recorder() override { journal.push_back(id + ".destroyed"); }
    void Start() override { journal.push_back(id + ".Start"); }
    void Update() override {
        journal.push_back(id + ".Update");
        // The object has to survive its own removal, since this method is still running on it; the
        // destructor waits for the end of the frame.
        if (removeSelfInUpdate) Owner().RemoveComponent(*this);
    }
    void LateUpdate() override { journal.push_back(id + ".LateUpdate"); }
    void Tapped() { journal.push_back(id + ".tap"); }
    Task<> Waiting() {
        co_await NextFrame{};
        journal.push_back(id + ".task");
    }
};

// Adds a component from a task, so that the newcomer appears in the middle of a frame instead of
// between two.
struct Adder : ComponentOf<Adder> {
    static constexpr std::string_view ComponentName = "Adder";
    Task<> Add() {
        co_await NextFrame{};
        Owner().AddComponent<Recorder>("late");
    }
};

// Hides or shows another element from its own Update, before later components run.
struct Toggler : ComponentOf<Toggler> {
    static constexpr std::string_view ComponentName = "Toggler";
    // Must be set before the first Step, because Update uses it without a check.
    Element* target = nullptr;
    bool show = false;
    void Update() override { target->SetShown(show); }
};

class Lifecycle : public ::testing::Test {
protected:
    // Also drops what the previous test's engine wrote while it was torn down.
    void SetUp() override { journal.clear(); }
};

TEST_F(Lifecycle, StartOnceBeforeFirstUpdateAndOnlyWhileShown) {
    TestEngine t;
    Element& parent = t->Root().AddChild("Parent");
    Element& e = parent.AddChild("E");
    e.AddComponent<Recorder>("a");
    // Hiding the parent and not E itself shows that a hidden ancestor is enough to hold back Start
    // as well as Update.
    parent.Hide();
    t.Step(2);
    EXPECT_TRUE(journal.empty());
    parent.Show();
    t.Step(2);
    // The first shown frame gives Start, Update and LateUpdate, the second only Update and
    // LateUpdate.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate", "a.Update", "a.LateUpdate"}));
    journal.clear();
    e.Hide();
    t.Step();
    EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, ShowingOrHidingDuringTheFrameCountsForTheComponentsAfter) {
    TestEngine t;
    // Created ahead of Parent, so its Update comes before the Recorder's; the other order would
    // let b run before it is hidden.
    auto& toggler = t->Root().AddChild("Toggler").AddComponent<Toggler>();
    Element& parent = t->Root().AddChild("Parent");
    parent.AddChild("E").AddComponent<Recorder>("b");
    toggler.target = &parent;
    toggler.show = true;
    t.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.Start", "b.Update", "b.LateUpdate"}));
    journal.clear();
    toggler.show = false;  // hidden by an Update earlier in the same frame: nothing runs below it
    t.Step();
    EXPECT_TRUE(journal.empty());
    toggler.show = true;
    t.Step();
    // No second Start: hiding and showing again does not count as a new beginning.
    EXPECT_EQ(journal, (std::vector<std::string>{"b.Update", "b.LateUpdate"}));
    // A copy made between frames runs with the rest; a destroyed one never again.
    journal.clear();
    // The copy has not started although its original has, so it gets a Start of its own, ahead of
    // both Updates.
    Element& copy = parent.Clone();
    t.Step();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"b.Start", "b.Update", "b.Update", "b.LateUpdate", "b.LateUpdate"}));
    journal.clear();
    // The copy runs no hook in the next frame, yet its destructor entry comes last, after the
    // original's LateUpdate.
    copy.Destroy();
    t.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.Update", "b.LateUpdate", "b.destroyed"}));
}

TEST_F(Lifecycle, RemovalIsVisibleAtOnceAndDestructionWaitsForTheEndOfTheFrame) {
    TestEngine t;
    Element& e = t->Root().AddChild("E");
    auto& r = e.AddComponent<Recorder>("a");
    r.removeSelfInUpdate = true;
    t.Step();
    // Removed inside its own Update: no LateUpdate, destroyed at the end of that frame.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.Start", "a.Update", "a.destroyed"}));
    EXPECT_EQ(e.GetComponent<Recorder>(), nullptr);

    journal.clear();
    auto& b = e.AddComponent<Recorder>("b");
    // Removed before a frame has seen it, so b gets no Start. Its destructor still waits for the
    // end of the next frame, which is why the journal is empty until Step.
    e.RemoveComponent(b);
    EXPECT_EQ(e.GetComponent<Recorder>(), nullptr);
    EXPECT_TRUE(journal.empty());
    t.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"b.destroyed"}));
}

TEST_F(Lifecycle, TapsAndTasksRunBeforeEveryUpdateAndLateUpdateAfterAll) {
    TestEngine t;
    Element& first = t->Root().AddChild("First");
    first.SetSizeDelta({100, 100});
    auto& a = first.AddComponent<Recorder>("a");
    first.OnTap(a, &Recorder::Tapped, "Tapped");
    Element& second = t->Root().AddChild("Second");
    auto& b = second.AddComponent<Recorder>("b");
    // Gets both Starts out of the way, so that after the clear the journal holds one ordinary
    // frame.
    t.Step();
    b.StartTask(b.Waiting());
    journal.clear();
    // An offset of 50 is half of the size of 100 set above, so the tap lands inside First.
    t->Input().Tap(first.ScreenRect().x > -1 ? Vec2{first.ScreenRect().x + 50, first.ScreenRect().y + 50}
                                             : Vec2{});
    t.Step();
    // Phases go by frame and not by component: b's task comes before a's Update, and both Updates
    // come before either LateUpdate.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.tap", "b.task", "a.Update", "b.Update", "a.LateUpdate",
                                                 "b.LateUpdate"}));
}

TEST_F(Lifecycle, ComponentAddedByATaskStartsBeforeItsFirstUpdateInThatFrame) {
    TestEngine t;
    Element& e = t->Root().AddChild("E");
    auto& adder = e.AddComponent<Adder>();
    // Add stops at NextFrame at once, so AddComponent runs inside the Step below and not here.
    adder.StartTask(adder.Add());
    t.Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(Lifecycle, SceneLoadsAtTheEndOfTheFrameAndDestroysTheOldTree) {
    TestEngine t;
    static int sceneLoads = 0;
    // Reset because a static keeps its value when the test is repeated in one process.
    sceneLoads = 0;
    t->RegisterScene("One", [](Engine&, Element& root) { root.AddChild("A").AddComponent<Recorder>("one"); });
    t->RegisterScene("Two", [](Engine&, Element& root) {
        ++sceneLoads;
        root.AddChild("B").AddComponent<Recorder>("two");
    });
    t->LoadScene("One");
    // With no scene before it, the first load changes the name at once; the second, asked for
    // while One is live, waits for the end of the frame.
    EXPECT_EQ(t->SceneName(), "One");
    t.Step();
    journal.clear();
    t->LoadScene("Two");
    EXPECT_EQ(t->SceneName(), "One");
    t.Step();
    // The old scene still ran its frame; then it went, and the new one was built.
    EXPECT_EQ(journal, (std::vector<std::string>{"one.Update", "one.LateUpdate", "one.destroyed"}));
    EXPECT_EQ(t->SceneName(), "Two");
    EXPECT_EQ(sceneLoads, 1);
    EXPECT_EQ(t->Root().Find("A"), nullptr);
    EXPECT_NE(t->Root().Find("B"), nullptr);
}

// What a feature keeps for the engine's life: one of each type, made once, across scenes, and
// still there while the tree goes.
struct Kept {
    explicit Kept(int v) : value(v) {}
    ~Kept() { journal.push_back("kept.destroyed"); }
    int value;
};

struct UsesKept : ComponentOf<UsesKept> {
    static constexpr std::string_view ComponentName = "UsesKept";
    // Asks for the kept object at the latest moment, during teardown. If it were already gone,
    // this factory would make a new one and the entry would end in -1 instead of 7.
    ~UsesKept() override {
        journal.push_back(
            "user.destroyed:" +
            std::to_string(TheEngine().Keep<Kept>([] { return std::make_unique<Kept>(-1); }).value));
    }
};

TEST_F(Lifecycle, WhatIsKeptIsMadeOnceLivesAcrossScenesAndOutlivesTheTree) {
    int made = 0;
    {
        // Lives in a block of its own, so that the last check can read what its destruction wrote.
        TestEngine t;
        auto make = [&made] {
            ++made;
            return std::make_unique<Kept>(7);
        };
        t->RegisterScene("One", [](Engine&, Element& root) { root.AddChild("A").AddComponent<UsesKept>(); });
        t->LoadScene("One");
        Kept& first = t->Keep<Kept>(make);
        t.Step();
        t->LoadScene("One");
        t.Step();
        // The same address shows that the object survived the reload, and the count shows that the
        // factory was not called again.
        EXPECT_EQ(&t->Keep<Kept>(make), &first);
        EXPECT_EQ(made, 1);
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"user.destroyed:7", "kept.destroyed"}));
}

}  // namespace
}  // namespace quillora
