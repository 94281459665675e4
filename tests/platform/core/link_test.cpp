// Links: references and signals a component declares once, remapped by cloning and checked
// before the component starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

struct Listener : ComponentOf<Listener> {
    static constexpr std::string_view ComponentName = "Listener";
    std::vector<int> heard;
    void Hear(int n) { heard.push_back(n); }
};

// Each link is given this and a name; the name is what a wiring fault quotes, so the two must stay
// in step when a member is renamed.
struct Wired : ComponentOf<Wired> {
    static constexpr std::string_view ComponentName = "Wired";
    Ref<Element> Label{this, "Label"};
    Ref<Listener> Target{this, "Target"};
    OptionalRef<Element> Extra{this, "Extra"};
    RefList<Element> Items{this, "Items"};
    Signal<int> Changed{this, "Changed"};
    // Required puts a signal nobody is connected to on the same footing as an unset Ref: the
    // component does not start.
    Signal<> Pressed{this, "Pressed", Wiring::Required};
    int started = 0;
    void Start() override { ++started; }
};

// Builds a template row: a Wired component whose links point at its own children, at a
// listener inside the row and at one outside it.
struct Row {
    // These point into the engine's tree, so a Row is of use only while the test's engine lives
    // and the row is not destroyed.
    Element* row;
    Wired* wired;
    Listener* inside;
    Listener* outside;
    Element* label;
};

Row BuildRow(Element& parent, Listener& outside) {
    Element& row = parent.AddChild("Row");
    Element& label = row.AddChild("Label");
    Element& item = row.AddChild("Item");
    auto& inside = row.AddChild("Inside").AddComponent<Listener>();
    auto& w = row.AddComponent<Wired>();
    w.Label = label;
    w.Target = inside;
    w.Extra = &item;
    // Added in the opposite order to the children, Item before Label, so the checks by index show
    // that a clone keeps the list's order and not the tree's.
    w.Items.Add(item);
    w.Items.Add(label);
    w.Changed.Connect(inside, &Listener::Hear);
    w.Changed.Connect(outside, &Listener::Hear);
    // The handler gets its listener as an argument instead of capturing it, so a clone can hand it
    // the copied listener. The -1 tells this signal from Changed.
    w.Pressed.Connect(inside, [](Listener& l) { l.Hear(-1); });
    return {&row, &w, &inside, &outside, &label};
}

TEST(Links, ACloneOfARowPointsIntoTheCopyAndKeepsWhatLiesOutside) {
    TestEngine t;
    auto& outside = t->Root().AddChild("Outside").AddComponent<Listener>();
    Row original = BuildRow(t->Root(), outside);
    Element& copy = original.row->Clone();
    auto* w = copy.GetComponent<Wired>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Label.get(), copy.Find("Label"));
    EXPECT_EQ(w->Extra.get(), copy.Find("Item"));
    ASSERT_EQ(w->Items.size(), 2u);
    EXPECT_EQ(&w->Items[0], copy.Find("Item"));
    EXPECT_EQ(&w->Items[1], copy.Find("Label"));
    // Looked up through the copy's own tree, so the comparison does not lean on the links under
    // test.
    auto* copyInside = copy.Find("Inside")->GetComponent<Listener>();
    EXPECT_EQ(w->Target.get(), copyInside);

    w->Changed.Emit(5);
    w->Pressed.Emit();
    EXPECT_EQ(copyInside->heard, (std::vector<int>{5, -1}));
    // One listener outside the row serves both signals: the copy is connected to it as well, and
    // it hears the 5 once.
    EXPECT_EQ(outside.heard, std::vector<int>{5});
    EXPECT_TRUE(original.inside->heard.empty()) << "the copy's signal reached the template";

    // The template is unchanged.
    original.wired->Changed.Emit(1);
    EXPECT_EQ(original.inside->heard, std::vector<int>{1});
    EXPECT_EQ(original.wired->Label.get(), original.label);
}

TEST(Links, AComponentWithARequiredLinkUnboundDoesNotStartAndTheFaultNamesIt) {
    TestEngine t;
    std::vector<std::string> faults;
    // Takes the place of the default, which ends the program, so the test can read the message and
    // go on.
    t->SetWiringFault([&faults](const std::string& what) { faults.push_back(what); });
    Element& panel = t->Root().AddChild("Panel");
    auto& w = panel.AddChild("Box").AddComponent<Wired>();
    // Label is bound and Target and Pressed are left open. Both must appear in one message, hence
    // the single fault expected below.
    w.Label = panel;
    t.Step();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("Wired on"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("Panel/Box"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("Target"), std::string::npos) << faults[0];
    EXPECT_NE(faults[0].find("Pressed"), std::string::npos) << faults[0];
    EXPECT_EQ(faults[0].find("Label"), std::string::npos) << "a bound link was named";
    EXPECT_EQ(faults[0].find("Extra"), std::string::npos) << "an optional link was named";
    // The fault goes to the log too, even when a handler is set.
    EXPECT_NE(t->Log().AllLines().back().find("wiring:"), std::string::npos);
}

TEST(Links, ByDefaultAnUnboundRequiredLinkStopsTheProgram) {
    // A death test runs its block in a child process, so the engine is built inside it and the
    // test program itself lives on.
    EXPECT_DEATH(
        {
            TestEngine t;
            t->Root().AddChild("Box").AddComponent<Wired>();
            t.Step();
        },
        "");
}

TEST(Links, UsingAnUnboundRequiredLinkStopsWithItsName) {
    EXPECT_DEATH(
        {
            TestEngine t;
            auto& w = t->Root().AddChild("Box").AddComponent<Wired>();
            w.Label->Name();
        },
        "Label");
}

TEST(Links, AFullyWiredComponentStartsOnce) {
    TestEngine t;
    auto& outside = t->Root().AddChild("Outside").AddComponent<Listener>();
    Row r = BuildRow(t->Root(), outside);
    // Two frames, so that a Start repeated in each frame would count 2.
    t.Step(2);
    EXPECT_EQ(r.wired->started, 1);
}

// A component seen through an interface that is not its first base.
struct Counts {
    virtual ~Counts() = default;
    virtual int Count() const = 0;
    void Bump() { ++bumps; }
    int bumps = 0;
};
// Counts is the second base and lies at an offset inside Counter. A clone therefore has to convert
// to the interface; the address of the copied component itself would be the wrong one.
struct Counter : ComponentOf<Counter>, Counts {
    static constexpr std::string_view ComponentName = "Counter";
    int value = 0;
    int Count() const override { return value; }
};
struct Reader : ComponentOf<Reader> {
    static constexpr std::string_view ComponentName = "Reader";
    Ref<Counts> Source{this, "Source"};
    Signal<> Tick{this, "Tick"};
};

TEST(Links, ALinkTypedOnAnInterfaceFindsTheCopysInterface) {
    TestEngine t;
    Element& row = t->Root().AddChild("Row");
    auto& counter = row.AddChild("Counter").AddComponent<Counter>();
    counter.value = 1;
    auto& reader = row.AddComponent<Reader>();
    reader.Source = static_cast<Counts&>(counter);
    reader.Tick.Connect(static_cast<Counts&>(counter), &Counts::Bump);
    Element& copy = row.Clone();
    auto* copyCounter = copy.Find("Counter")->GetComponent<Counter>();
    auto* copyReader = copy.GetComponent<Reader>();
    // Differs from the template's 1, so a link still pointing at the template would read 1 below.
    copyCounter->value = 2;
    // The cast applies the base's offset, so both sides are addresses of the Counts part.
    EXPECT_EQ(copyReader->Source.get(), static_cast<Counts*>(copyCounter));
    EXPECT_EQ(copyReader->Source->Count(), 2);
    copyReader->Tick.Emit();
    // Bump is not virtual and writes straight into the object, so a receiver with the wrong
    // address would leave this count at 0.
    EXPECT_EQ(copyCounter->bumps, 1);
    EXPECT_EQ(counter.bumps, 0) << "the copy's signal reached the template";
}

}  // namespace
}  // namespace quillora
