/*
 * Checks how elements get their place and size, how a subtree is cloned, how components are found
 * by class and when the engine lays out again. Each test builds a small tree under the root of its
 * own TestEngine and reads the outcome back through the elements. Anchors, sizes, pivots, scale
 * and rotation show in the results straight after a setter, while stacks and grids need a Layout()
 * call or a stepped frame first. The last test works in whole frames: it compares the count of
 * layout passes around a change, then forces one more layout to see that nothing still moves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// Anchors and pivot stay at their defaults, under which the size delta is the element's whole
// size: {500, 300} gives a panel 500 wide.
Element& Fixed(Element& parent, const char* name, Vec2 size) {
    Element& e = parent.AddChild(name);
    e.SetSizeDelta(size);
    return e;
}

// Along a stretched axis the size delta is added to the span between the anchors: 500 + 0 = 500,
// then 500 - 20 = 480. The vertical anchors coincide at 0.5, so there the delta alone is the
// height, 40.
TEST(ElementLayout, StretchedWithZeroSizeTakesParentWidth) {
    TestEngine t;
    Element& panel = Fixed(t->Root(), "Panel", {500, 300});
    Element& child = panel.AddChild("Child");
    child.SetAnchors({0, 0.5f}, {1, 0.5f});
    child.SetSizeDelta({0, 40});
    EXPECT_FLOAT_EQ(child.Width(), 500);
    EXPECT_FLOAT_EQ(child.Height(), 40);
    child.SetSizeDelta({-20, 40});
    EXPECT_FLOAT_EQ(child.Width(), 480);
}

TEST(ElementLayout, PivotShiftsByOwnSize) {
    TestEngine t;
    Element& e = Fixed(t->Root(), "E", {200, 50});
    const Rect before = e.ScreenRect();
    e.SetPivot({1.5f, 0.5f});
    const Rect after = e.ScreenRect();
    // The pivot is the point held in place, as a fraction of the element's own size. Going from
    // the default 0.5 to 1.5 moves the rect left by (1.5 - 0.5) * 200 = 200.
    EXPECT_FLOAT_EQ(before.x - after.x, 200);
    EXPECT_FLOAT_EQ(before.y, after.y);
}

TEST(ElementLayout, AnchoredPositionFromAnchorsAndScreenSize) {
    // 1080 x 1920 pixels: 720 x 1280 layout units.
    TestEngine t({}, 1080, 1920);
    EXPECT_FLOAT_EQ(t->LayoutWidth(), 720);
    Element& topBar = t->Root().AddChild("Top");
    topBar.SetAnchors({0, 1}, {1, 1});
    topBar.SetPivot({0.5f, 1});
    topBar.SetSizeDelta({0, 120});
    topBar.SetAnchoredPosition({0, -10});
    const Rect r = topBar.ScreenRect();
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.w, 720);
    // y counts upwards and a rect's y is its bottom edge. The top anchor lies at 1280, the pivot
    // at the bar's top edge sits 10 below it, and the bar hangs 120 further down, to 1150.
    EXPECT_FLOAT_EQ(r.y, 1280 - 10 - 120);
}

TEST(ElementLayout, ScaleAndRotationApplyAroundPivot) {
    TestEngine t;
    Element& e = Fixed(t->Root(), "E", {100, 40});
    const Rect plain = e.ScreenRect();
    e.SetLocalScale({2, 2, 1});
    Rect scaled = e.ScreenRect();
    EXPECT_FLOAT_EQ(scaled.w, 200);
    // With the pivot in the middle, doubling the width adds 50 on either side and leaves the
    // centre where it was.
    EXPECT_FLOAT_EQ(scaled.x + scaled.w / 2, plain.x + plain.w / 2);
    // Back to scale 1, so that the turned size below comes from the rotation alone.
    e.SetLocalScale({1, 1, 1});
    e.SetRotation(90);
    const Rect turned = e.ScreenRect();
    // The screen rect is the box around the turned element, so a quarter turn swaps 100 x 40 to 40
    // x 100. The tolerance allows for rounding in the rotation.
    EXPECT_NEAR(turned.w, 40, 1e-3);
    EXPECT_NEAR(turned.h, 100, 1e-3);
}

// Holds the three kinds of target a clone has to tell apart: an element inside the cloned subtree,
// one outside it, and a component.
struct Pointing : ComponentOf<Pointing> {
    static constexpr std::string_view ComponentName = "Pointing";
    Ref<Element> inside{this, "inside"};
    Ref<Element> outside{this, "outside"};
    OptionalRef<Pointing> peer{this, "peer"};
    int value = 0;
    void Ping() { ++value; }
};

TEST(ElementClone, CopiesChildrenAndComponentsAndRemapsInsideReferences) {
    TestEngine t;
    Element& list = t->Root().AddChild("List");
    Element& outsider = t->Root().AddChild("Outsider");
    Element& tmpl = list.AddChild("Row");
    Element& label = tmpl.AddChild("Label");
    label.AddLabel("hello");
    auto& comp = tmpl.AddComponent<Pointing>();
    comp.inside = label;
    comp.outside = outsider;
    // The component refers to itself, so the clone's reference has to end up at the clone's own
    // component and not at this one.
    comp.peer = &comp;
    comp.value = 7;
    tmpl.OnTap(comp, &Pointing::Ping, "Ping");
    tmpl.SetAnchoredPosition({3, 4});

    Element& copy = tmpl.Clone();
    // A clone joins its template's parent as the last child, here at index 1 after the template.
    ASSERT_EQ(list.ChildCount(), 2u);
    EXPECT_EQ(&list.Child(1), &copy);
    EXPECT_EQ(copy.AnchoredPosition(), (Vec2{3, 4}));
    ASSERT_EQ(copy.ChildCount(), 1u);
    EXPECT_EQ(copy.Child(0).GetLabel()->text, "hello");
    auto* cc = copy.GetComponent<Pointing>();
    ASSERT_NE(cc, nullptr);
    EXPECT_NE(cc, &comp);
    EXPECT_EQ(cc->value, 7);
    // References into the template's subtree move to the matching part of the copy; the one to the
    // outsider still names the same element.
    EXPECT_EQ(cc->inside.get(), &copy.Child(0));
    EXPECT_EQ(cc->outside.get(), &outsider);
    EXPECT_EQ(cc->peer.get(), cc);
    EXPECT_EQ(&cc->Owner(), &copy);
    // The copy's tap handler calls the copy's component.
    copy.InvokeTap();
    // The value 7 was copied and the copy's tap adds one. Had the handler stayed bound to the
    // template's component, comp.value would be 8 instead.
    EXPECT_EQ(cc->value, 8);
    EXPECT_EQ(comp.value, 7);
}

TEST(ElementClone, ClonesOfATemplateAreNumberedFromZero) {
    TestEngine t;
    Element& tmpl = t->Root().AddChild("T");
    EXPECT_EQ(tmpl.Clone().Name(), "T#0");
    EXPECT_EQ(tmpl.Clone().Name(), "T#1");
    Element& other = t->Root().AddChild("U");
    EXPECT_EQ(other.Clone().Name(), "U#0");
    // The count belongs to the template: cloning U in between does not advance T's, which goes on
    // from 1 to 2.
    EXPECT_EQ(tmpl.Clone().Name(), "T#2");
}

TEST(ElementWidgets, ScrollBarValueIsClamped) {
    TestEngine t;
    ScrollBar& bar = t->Root().AddChild("Bar").AddScrollBar();
    // Pairs of the value set and the value read back. The ends 0 and 1 are inside the range and
    // come back unchanged.
    const std::pair<float, float> cases[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.5f, 1}, {1, 1}, {0, 0}};
    for (auto [in, out] : cases) {
        bar.SetValue(in);
        EXPECT_FLOAT_EQ(bar.Value(), out) << in;
    }
}

TEST(ElementLayout, StackAndGridArrangeShownChildren) {
    TestEngine t;
    Element& list = t->Root().AddChild("List");
    // Only the width is given; the stack works out the height from its rows.
    list.SetSizeDelta({600, 0});
    list.AddVerticalStack().spacing = 2;
    for (float h : {100.0f, 120.0f, 80.0f}) list.AddChild("Row").SetSizeDelta({0, h});
    list.Child(1).Hide();
    t->Layout();
    // The hidden row of 120 takes up neither height nor spacing: 100 + 2 + 80 = 182.
    EXPECT_FLOAT_EQ(list.Height(), 182);
    // The third row starts below the first and one gap, 100 + 2 down, which is negative because y
    // counts upwards.
    EXPECT_FLOAT_EQ(list.Child(2).AnchoredPosition().y, -102);
    EXPECT_FLOAT_EQ(list.Child(2).Width(), 600);

    Element& grid = t->Root().AddChild("Grid");
    GridLayout& g = grid.AddGridLayout();
    g.cellSize = {100, 50};
    g.columns = 2;
    g.spacing = {10, 5};
    for (int i = 0; i < 3; ++i) grid.AddChild("Cell");
    t->Layout();
    // Cell 1 is one cell and one gap to the right, 100 + 10. Cell 2 wraps to the second of the
    // two-column rows, 50 + 5 down.
    EXPECT_EQ(grid.Child(1).AnchoredPosition(), (Vec2{110, 0}));
    EXPECT_EQ(grid.Child(2).AnchoredPosition(), (Vec2{0, -55}));
}

struct First : ComponentOf<First> {
    static constexpr std::string_view ComponentName = "First";
};
struct Second : ComponentOf<Second> {
    static constexpr std::string_view ComponentName = "Second";
};
// A variant of a component class that keeps its class's name and clone.
struct SecondVariant : Second {};

TEST(ElementComponents, AreFoundByTheirClassFirstToLast) {
    TestEngine t;
    Element& e = t->Root().AddChild("E");
    EXPECT_EQ(e.GetComponent<First>(), nullptr);
    First& first = e.AddComponent<First>();
    SecondVariant& variant = e.AddComponent<SecondVariant>();
    Second& second = e.AddComponent<Second>();
    EXPECT_EQ(e.GetComponent<First>(), &first);
    EXPECT_EQ(e.GetComponent<Second>(), &variant) << "a variant is one of its class, and came first";
    EXPECT_EQ(e.GetComponent<SecondVariant>(), &variant);
    // Asking for the base class matches any component, so the first one added is the answer.
    EXPECT_EQ(e.GetComponent<Component>(), &first);
    e.RemoveComponent(variant);
    EXPECT_EQ(e.GetComponent<Second>(), &second);
    EXPECT_EQ(e.GetComponent<SecondVariant>(), nullptr);
    Element& copy = e.Clone();
    EXPECT_NE(copy.GetComponent<Second>(), nullptr);
    EXPECT_NE(copy.GetComponent<Second>(), &second);
}

// A label that wraps at whatever width its stack gives it, inside a list that stacks rows.
struct WrappedList {
    // Width goes down the tree and height comes back up: the list's 400 reaches rows and labels,
    // the wrapped text sets each label's height, and the two levels of stacks add those up.
    explicit WrappedList(Engine& engine) {
        list = &engine.Root().AddChild("List");
        list->SetAnchors({0, 1}, {0, 1});
        list->SetSizeDelta({400, 0});
        list->AddVerticalStack();
        for (int i = 0; i < 3; ++i) {
            Element& row = list->AddChild("Row");
            row.AddVerticalStack().paddingTop = 10;
            Label& text = row.AddChild("Text").AddLabel("a few words that wrap " + std::to_string(i), 20);
            text.autoHeight = true;
        }
    }
    Element& Row(std::size_t i) const { return list->Child(i); }
    // Points into the engine's tree, so the engine has to outlive this struct.
    Element* list = nullptr;
};

TEST(ElementLayout, RunsOnlyAfterSomethingItReadsChangedAndIsSettledWithinTheFrame) {
    TestEngine t;
    WrappedList w(*t);
    t.Step();
    // Settled in the first frame: more frames change nothing.
    const float settled = w.list->Height();
    // Each row has 10 of padding and at least one line of text, taken as 25 for size 20: 30 + 75 =
    // 105, less 1 as slack.
    EXPECT_GT(settled, 3 * 10 + 3 * 25 - 1);
    const std::int64_t passes = t->LayoutPasses();
    t.Step(5);
    EXPECT_EQ(t->LayoutPasses(), passes) << "frames where nothing changed laid out again";
    EXPECT_FLOAT_EQ(w.list->Height(), settled);

    struct Change {
        const char* what;
        std::function<void(WrappedList&, Engine&)> apply;
        // Whether the change must cause at least one more layout pass in the next frame.
        bool relayout;
    };
    const Change changes[] = {
        {"a colour",
         [](WrappedList& l, Engine&) {
             l.Row(0).AddImage().color = {1, 2, 3, 4};
         },
         false},
        {"the same size again", [](WrappedList& l, Engine&) { l.list->SetSizeDelta(l.list->SizeDelta()); },
         false},
        {"a label's text",
         [](WrappedList& l, Engine&) {
             // The text is changed in place, with no call on the element, and still has to be
             // noticed.
             l.Row(1).Child(0).GetLabel()->text += " and many more words to wrap";
         },
         true},
        {"a hidden row", [](WrappedList& l, Engine&) { l.Row(2).Hide(); }, true},
        {"the list's width",
         [](WrappedList& l, Engine&) {
             l.list->SetSizeDelta({90, 0});
         },
         true},
        {"a new row",
         [](WrappedList& l, Engine&) {
             l.list->AddChild("Extra").SetSizeDelta({0, 33});
         },
         true},
        {"a row gone", [](WrappedList& l, Engine&) { l.Row(0).Destroy(); }, true},
        {"the screen", [](WrappedList&, Engine& e) { e.SetScreenSize(800, 1280); }, true},
    };
    // A new engine and list for each change, so that no case starts from what an earlier one left.
    for (const Change& c : changes) {
        TestEngine fresh;
        WrappedList list(*fresh);
        fresh.Step();
        const float before = list.list->Height();
        const std::int64_t passesBefore = fresh->LayoutPasses();
        c.apply(list, *fresh);
        fresh.Step();
        EXPECT_EQ(fresh->LayoutPasses() > passesBefore, c.relayout) << c.what;
        // Whatever ran, the frame ends as a layout from scratch would leave it.
        const float after = list.list->Height();
        // A forced pass that still moved the height would mean the frame had ended on a
        // half-finished layout.
        fresh->Layout();
        EXPECT_FLOAT_EQ(list.list->Height(), after) << c.what << " was not settled";
        // The list's width is fixed at 400, so a new screen size lays out again without having to
        // change its height.
        if (c.relayout && std::string(c.what) != "the screen") {
            EXPECT_NE(after, before) << c.what;
        }
    }
}

}  // namespace
}  // namespace quillora
