/*
 * Feeds taps, fingers and drags into an engine and checks which element receives them. Most tests
 * build a few elements under the root, queue input, and step the engine, because queued input is
 * handled in a frame. Small components record what reached them, and the checks read those
 * records. The test of bound arguments calls the handlers directly and needs no frame.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

struct Button : ComponentOf<Button> {
    static constexpr std::string_view ComponentName = "Button";
    int taps = 0;
    std::string lastText;
    Element* lastElement = nullptr;
    void Tap() { ++taps; }
    void TapText(std::string s) { lastText = std::move(s); }
    void TapElement(Element* e) { lastElement = e; }
};

struct Counter : ComponentOf<Counter> {
    static constexpr std::string_view ComponentName = "Counter";
    std::vector<int> touches;
    // One entry per frame, so the list shows how long each touch counted.
    void Update() override { touches.push_back(TheEngine().Input().TouchCount()); }
};

// Works from the rectangle the element has now, so call it after the element is placed.
Vec2 Centre(const Element& e) {
    const Rect r = e.ScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

TEST(Input, TapGoesToTheTopmostShownTappableElement) {
    TestEngine t;
    Element& control = t->Root().AddChild("Control");
    control.SetSizeDelta({200, 100});
    auto& button = control.AddComponent<Button>();
    control.OnTap(button, &Button::Tap, "Tap");
    // The caption lies over the centre of the control but is no target itself, so the tap passes
    // through it to its parent.
    control.AddChild("Caption").SetSizeDelta({100, 40});  // a label inside the button

    t->Input().Tap(Centre(control));
    t.Step();
    EXPECT_EQ(button.taps, 1);
    EXPECT_EQ(t->LastTapReceiver(), "Control");

    // A shown mask above the control takes the tap.
    Element& mask = t->Root().AddChild("Mask");
    // Anchors at opposite corners with no size added stretch the mask over its whole parent.
    mask.SetAnchors({0, 0}, {1, 1});
    mask.SetSizeDelta({0, 0});
    // The mask has no handler. Being a target is enough to take the tap and keep it from what lies
    // beneath.
    mask.SetRaycastTarget(true);
    t->Input().Tap(Centre(control));
    t.Step();
    EXPECT_EQ(button.taps, 1);
    EXPECT_EQ(t->LastTapReceiver(), "Mask");

    mask.Hide();
    t->Input().Tap(Centre(control));
    t.Step();
    EXPECT_EQ(button.taps, 2);

    // Outside everything: nobody.
    t->Input().Tap({1, 1});
    t.Step();
    EXPECT_EQ(button.taps, 2);
    EXPECT_EQ(t->LastTapReceiver(), "");
}

TEST(Input, ClippedChildrenOutsideTheirWindowTakeNoTaps) {
    TestEngine t;
    Element& window = t->Root().AddChild("Window");
    window.SetSizeDelta({200, 200});
    window.SetClipsChildren(true);
    Element& row = window.AddChild("Row");
    row.SetSizeDelta({200, 100});
    row.SetAnchoredPosition({0, 300});  // scrolled out above the window
    auto& b = row.AddComponent<Button>();
    row.OnTap(b, &Button::Tap, "Tap");
    // The row is still shown and has a handler. Moved up 300 in a window 200 high, it is kept from
    // the tap by clipping alone.
    t->Input().Tap(Centre(row));
    t.Step();
    EXPECT_EQ(b.taps, 0);
}

TEST(Input, BoundArgumentsReachTheHandler) {
    TestEngine t;
    Element& a = t->Root().AddChild("A");
    auto& b = a.AddComponent<Button>();
    a.OnTap(b, &Button::TapText, std::string("Story"), "OpenHint");
    a.InvokeTap();
    EXPECT_EQ(b.lastText, "Story");
    a.OnTap(b, &Button::TapElement, &a, "CloseHint");
    a.InvokeTap();
    EXPECT_EQ(b.lastElement, &a);
    // A control may call several operations, in order; OnTap replaces them all.
    a.AlsoOnTap(b, &Button::Tap, "Tap");
    a.AlsoOnTap(b, &Button::TapText, std::string("Single"), "OpenHint");
    // Cleared so that the check below proves the first handler runs again alongside the two added
    // ones.
    b.lastElement = nullptr;
    a.InvokeTap();
    EXPECT_EQ(b.lastElement, &a);
    EXPECT_EQ(b.taps, 1);
    EXPECT_EQ(b.lastText, "Single");
    a.OnTap(b, &Button::Tap, "Tap");
    a.InvokeTap();
    // One more than before. Had the earlier Tap entry survived the new OnTap, this would be 3.
    EXPECT_EQ(b.taps, 2);
    EXPECT_EQ(b.lastText, "Single");
}

TEST(Input, TouchCountCountsFingersOfTheFrame) {
    TestEngine t;
    auto& c = t->Root().AddChild("C").AddComponent<Counter>();
    t.Step();
    t->Input().Tap({5, 5});
    t.Step();
    t->Input().SetRestingFingers(2);
    t.Step(2);
    t->Input().SetRestingFingers(0);
    t->Input().Down(0, {5, 5});
    t.Step(2);
    t->Input().Up(0, {5, 5});
    t.Step();
    // Frame by frame: nothing, a tap, two resting fingers twice, a held finger twice, and the
    // frame of its lifting, which still counts it.
    EXPECT_EQ(c.touches, (std::vector<int>{0, 1, 2, 2, 1, 1, 1}));
}

struct Dragged : ComponentOf<Dragged> {
    static constexpr std::string_view ComponentName = "Dragged";
    Vec2 total{};
    int ends = 0;
    void OnDrag(DragPhase phase, Vec2 delta) override {
        if (phase == DragPhase::Move) total = total + delta;
        if (phase == DragPhase::End) ++ends;
    }
};

TEST(Input, DragGoesToTheNearestDragTargetAndIsNoTap) {
    TestEngine t;
    Element& view = t->Root().AddChild("View");
    view.SetSizeDelta({400, 400});
    auto& d = view.AddComponent<Dragged>();
    // The row below has a tap handler but no drag target, so a drag begun on it goes up to this
    // view.
    view.SetDragTarget(&d);
    Element& row = view.AddChild("Row");
    row.SetSizeDelta({400, 100});
    auto& b = row.AddComponent<Button>();
    row.OnTap(b, &Button::Tap, "Tap");
    const Vec2 start = Centre(row);
    t->Input().Down(0, start);
    for (int i = 1; i <= 4; ++i) {
        t->Input().Move(0, {start.x, start.y + 10.0f * static_cast<float>(i)});
        t.Step();
    }
    t->Input().Up(0, {start.x, start.y + 40});
    t.Step();
    // Four moves of 10 make 40. None of the way is lost before the drag is recognised, and lifting
    // at the last point adds nothing.
    EXPECT_FLOAT_EQ(d.total.y, 40);
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(b.taps, 0);
}

}  // namespace
}  // namespace quillora
