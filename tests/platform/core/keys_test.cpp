// Keys and the wheel act through the controls' own tap handlers and the scroll views' drags.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

struct Button : ComponentOf<Button> {
    static constexpr std::string_view ComponentName = "Button";
    int taps = 0;
    int alsoTaps = 0;
    void Tap() { ++taps; }
    void AlsoTap() { ++alsoTaps; }
};

// Makes a tappable element whose Button counts the taps. Later siblings lie on top of earlier
// ones, so the order of calls decides which control wins a shared key.
Element& Control(Element& parent, std::string name, Vec2 size, Vec2 at = {}) {
    Element& c = parent.AddChild(std::move(name));
    c.SetSizeDelta(size);
    c.SetAnchoredPosition(at);
    auto& b = c.AddComponent<Button>();
    c.OnTap(b, &Button::Tap, "Tap");
    return c;
}

// Does not check for a missing Button, so pass only elements made by Control.
Button& ButtonOf(Element& e) { return *e.GetComponent<Button>(); }

// Covers the whole parent and takes taps without handling them. It blocks what was added before
// it, so add it last.
Element& Mask(Element& parent) {
    Element& mask = parent.AddChild("Mask");
    mask.SetAnchors({0, 0}, {1, 1});
    mask.SetSizeDelta({0, 0});
    mask.SetRaycastTarget(true);
    return mask;
}

TEST(Keys, APressTapsTheBoundControlThroughAllItsHandlers) {
    TestEngine t;
    Element& record = Control(t->Root(), "Record", {136, 136});
    record.AlsoOnTap(ButtonOf(record), &Button::AlsoTap, "AlsoTap");
    record.BindKey(Key::R);
    t.Step();

    // The key is used up by its frame without counting as a dispatched tap.
    t->Keys().Press(Key::Space);  // bound to nothing
    t.Step();
    EXPECT_EQ(ButtonOf(record).taps, 0);
    EXPECT_EQ(t->TapsDispatched(), 0);

    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(record).taps, 1);
    EXPECT_EQ(ButtonOf(record).alsoTaps, 1);
    EXPECT_EQ(t->LastTapReceiver(), "Record");
    EXPECT_EQ(t->TapsDispatched(), 1);

    record.BindKey(Key::R, false);
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(record).taps, 1) << "unbound";
}

// One control bound to two keys (a speed's slower and faster steps) hears which one it was;
// a finger's tap, and anything after the press, hears none.
struct Stepper : ComponentOf<Stepper> {
    static constexpr std::string_view ComponentName = "Stepper";
    std::vector<std::optional<quillora::Key>> heard;
    void Tap() { heard.push_back(TheEngine().KeyBeingPressed()); }
};

TEST(Keys, AControlBoundToTwoKeysTellsThemApart) {
    TestEngine t;
    Element& control = t->Root().AddChild("Speed");
    control.SetSizeDelta({120, 88});
    auto& stepper = control.AddComponent<Stepper>();
    control.OnTap(stepper, &Stepper::Tap, "Tap");
    control.BindKey(Key::Minus);
    control.BindKey(Key::Equals);
    t.Step();
    t->Keys().Press(Key::Minus);
    t.Step();
    t->Keys().Press(Key::Equals);
    t.Step();
    const Rect r = control.ScreenRect();
    t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
    t.Step();
    EXPECT_EQ(stepper.heard, (std::vector<std::optional<Key>>{Key::Minus, Key::Equals, std::nullopt}));
    EXPECT_EQ(t->KeyBeingPressed(), std::nullopt);
}

TEST(Keys, OnlyTheShownControlTakesItAndTheTopmostWins) {
    // All three parts use one key on both controls, so only showing, hiding and drawing order can
    // decide who takes it.
    TestEngine t;
    // A panel's steps: start and stop lie on the same spot, one shown at a time.
    Element& start = Control(t->Root(), "Start", {136, 136});
    Element& stop = Control(t->Root(), "Stop", {136, 136});
    start.BindKey(Key::R);
    stop.BindKey(Key::R);
    stop.Hide();
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(start).taps, 1);
    EXPECT_EQ(ButtonOf(stop).taps, 0);

    start.Hide();
    stop.Show();
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(start).taps, 1);
    EXPECT_EQ(ButtonOf(stop).taps, 1);

    // Both shown elsewhere on the screen: the one drawn last is on top.
    start.Show();
    start.SetAnchoredPosition({0, 300});
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(stop).taps, 2);
    EXPECT_EQ(ButtonOf(start).taps, 1);
}

// A control bound as a last resort gives way to every ordinary one, even one drawn beneath it,
// and takes the key when none of them can.
TEST(Keys, ALastResortTakesTheKeyOnlyWhenNoOrdinaryControlDoes) {
    TestEngine t;
    Element& close = Control(t->Root(), "Close", {200, 100});
    // Added after Close, Menu would win if both were bound the ordinary way. That Close gets the
    // first press shows the kind of binding comes before drawing order.
    Element& menu = Control(t->Root(), "Menu", {100, 100}, {0, 500});
    close.BindKey(Key::Escape);
    menu.BindKeyAsLastResort(Key::Escape);
    // The two kinds of binding are kept apart: a last resort does not show up as an ordinary one.
    EXPECT_FALSE(menu.BoundToKey(Key::Escape));
    t->Keys().Press(Key::Escape);
    t.Step();
    EXPECT_EQ(ButtonOf(close).taps, 1);
    EXPECT_EQ(ButtonOf(menu).taps, 0);

    // Covered, the ordinary control is out of reach: the last resort takes it.
    Element& cover = t->Root().AddChild("Cover");
    // Large enough to cover all of Close, which is 200 by 100, while Menu, 500 units away, stays
    // free.
    cover.SetSizeDelta({240, 140});
    cover.SetRaycastTarget(true);
    t->Keys().Press(Key::Escape);
    t.Step();
    EXPECT_EQ(ButtonOf(close).taps, 1);
    EXPECT_EQ(ButtonOf(menu).taps, 1);
    cover.Hide();
    // With the cover gone Close could take the key again, so it is hidden to leave only the last
    // resort.
    close.Hide();
    t->Keys().Press(Key::Escape);
    t.Step();
    EXPECT_EQ(ButtonOf(menu).taps, 2);

    // A clone keeps both kinds of binding; unbound, the last resort takes nothing.
    Element& copy = menu.Clone();
    EXPECT_TRUE(copy.LastResortForKey(Key::Escape));
    // The clone brings its own binding. Hidden, it cannot answer the key in place of Menu.
    copy.Hide();
    menu.BindKeyAsLastResort(Key::Escape, false);
    t->Keys().Press(Key::Escape);
    t.Step();
    EXPECT_EQ(ButtonOf(menu).taps, 2);
}

TEST(Keys, AMaskAboveTheControlTakesThePressAsItTakesTaps) {
    TestEngine t;
    Element& lower = Control(t->Root(), "Lower", {200, 100});
    Element& upper = Control(t->Root(), "Upper", {200, 100}, {0, 400});
    lower.BindKey(Key::Enter);
    upper.BindKey(Key::Enter);
    Element& mask = Mask(t->Root());
    t->Keys().Press(Key::Enter);
    t.Step();
    // Counts cannot be negative, so a sum of zero means that neither was tapped.
    EXPECT_EQ(ButtonOf(lower).taps + ButtonOf(upper).taps, 0);
    EXPECT_EQ(t->TapsDispatched(), 0);

    mask.Hide();
    t->Keys().Press(Key::Enter);
    t.Step();
    EXPECT_EQ(ButtonOf(upper).taps, 1) << "drawn last, on top";
    EXPECT_EQ(ButtonOf(lower).taps, 0);

    // A mask over the upper control only: the press goes to the one a finger can reach.
    Element& cover = t->Root().AddChild("Cover");
    // Hides only Upper from a finger. The search must go on to the next bound control and not give
    // up at the first one covered.
    cover.SetSizeDelta({240, 140});
    cover.SetAnchoredPosition({0, 400});
    cover.SetRaycastTarget(true);
    t->Keys().Press(Key::Enter);
    t.Step();
    EXPECT_EQ(ButtonOf(upper).taps, 1);
    EXPECT_EQ(ButtonOf(lower).taps, 1);
    EXPECT_EQ(t->LastTapReceiver(), "Lower");
}

TEST(Keys, AControlOfItsOwnInsideTheControlLeavesThePressToIt) {
    TestEngine t;
    Element& row = Control(t->Root(), "Row", {400, 100});
    row.BindKey(Key::Enter);
    // A link over the middle of the row's text, tappable on its own.
    Control(row, "Link", {120, 40});
    t->Keys().Press(Key::Enter);
    t.Step();
    EXPECT_EQ(ButtonOf(row).taps, 1);
    EXPECT_EQ(ButtonOf(*row.Find("Link")).taps, 0);
    EXPECT_EQ(t->LastTapReceiver(), "Row");
}

TEST(Keys, AControlSlidOffTheScreenIsOutOfReach) {
    TestEngine t;
    Element& panel = t->Root().AddChild("Panel");
    panel.SetSizeDelta({400, 300});
    panel.SetAnchoredPosition({0, -2000});  // slid away below the screen, still shown
    // The control's own position is zero. Only its parent is away, so reach must be judged by the
    // place on the screen.
    Element& record = Control(panel, "Record", {136, 136});
    record.BindKey(Key::R);
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(record).taps, 0);
    panel.SetAnchoredPosition({0, 0});
    t->Keys().Press(Key::R);
    t.Step();
    EXPECT_EQ(ButtonOf(record).taps, 1);
}

// A window 300 units high over a list of ten rows of 100, scrolled by a ScrollView.
struct ScrollingList {
    explicit ScrollingList(Engine& engine) {
        window = &engine.Root().AddChild("Window");
        window->SetSizeDelta({400, 300});
        window->SetClipsChildren(true);
        list = &window->AddChild("List");
        list->SetAnchors({0, 1}, {1, 1});
        list->SetPivot({0.5f, 1});
        list->SetSizeDelta({0, 1000});
        for (int i = 0; i < 10; ++i) {
            Element& row = Control(*list, "Row" + std::to_string(i), {0, 100});
            row.SetAnchors({0, 1}, {1, 1});
            row.SetPivot({0.5f, 1});
            row.SetAnchoredPosition({0, -100.0f * static_cast<float>(i)});
            rows.push_back(&row);
        }
        window->AddComponent<ScrollView>().Content = *list;
    }
    Element* window;
    Element* list;
    std::vector<Element*> rows;
};

TEST(Keys, ARowOutOfViewIsScrolledInAndTapped) {
    TestEngine t;
    ScrollingList s(*t);
    // Lets the ScrollView start before the first key asks it to scroll.
    t.Step();
    s.rows[6]->BindKey(Key::Down);
    t->Keys().Press(Key::Down);
    t.Step();
    EXPECT_EQ(ButtonOf(*s.rows[6]).taps, 1);
    // Row 6 spans 600..700 from the list's top: its bottom meets the window's bottom.
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 400);

    s.rows[6]->BindKey(Key::Down, false);
    s.rows[1]->BindKey(Key::Up);
    // The window now shows 400 to 700, and row 1 lies above that at 100 to 200. The list moves
    // back only as far as needed, to 100.
    t->Keys().Press(Key::Up);
    t.Step();
    EXPECT_EQ(ButtonOf(*s.rows[1]).taps, 1);
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 100) << "its top at the window's top";

    // A row already in view stays where it is.
    s.rows[2]->BindKey(Key::Space);
    // Row 2 covers 200 to 300, inside the 100 to 400 now shown, so it is tapped without scrolling.
    t->Keys().Press(Key::Space);
    t.Step();
    EXPECT_EQ(ButtonOf(*s.rows[2]).taps, 1);
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 100);
}

TEST(Keys, ARowOfAListSlidOffTheScreenIsOutOfReach) {
    TestEngine t;
    ScrollingList s(*t);
    s.window->SetAnchoredPosition({0, -2000});
    t.Step();
    // Row 0 is within the window's view and row 8 is not, which covers both ways to a row: a
    // direct tap and a tap after scrolling.
    s.rows[0]->BindKey(Key::Space);
    s.rows[8]->BindKey(Key::Down);
    t->Keys().Press(Key::Space);
    t.Step();
    t->Keys().Press(Key::Down);
    t.Step();
    EXPECT_EQ(ButtonOf(*s.rows[0]).taps + ButtonOf(*s.rows[8]).taps, 0);
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 0) << "nothing scrolled";
}

TEST(Keys, AMaskOverTheListKeepsItStillAndTheRowUntapped) {
    TestEngine t;
    ScrollingList s(*t);
    Element& mask = t->Root().AddChild("ListMask");
    // The mask is as large as the window. Row 8 would need the list moved to 600, so a y of 0
    // shows that no scrolling is left behind when the tap cannot land.
    mask.SetSizeDelta({400, 300});
    mask.SetRaycastTarget(true);
    t.Step();
    s.rows[8]->BindKey(Key::Down);
    s.rows[0]->BindKey(Key::Space);
    t->Keys().Press(Key::Down);
    t.Step();
    t->Keys().Press(Key::Space);
    t.Step();
    EXPECT_EQ(ButtonOf(*s.rows[8]).taps, 0);
    EXPECT_EQ(ButtonOf(*s.rows[0]).taps, 0);
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 0);
}

TEST(Keys, OnePressPerFrameSoEachSeesTheBindingsTheLastLeft) {
    TestEngine t;
    Element& a = Control(t->Root(), "A", {100, 100});
    a.BindKey(Key::Down);
    // Both presses are queued before the frame. Each step takes one, so a handler that changes
    // bindings affects the second press, and the third step finds the queue empty.
    t->Keys().Press(Key::Down);
    t->Keys().Press(Key::Down);
    t.Step();
    EXPECT_EQ(ButtonOf(a).taps, 1);
    t.Step();
    EXPECT_EQ(ButtonOf(a).taps, 2);
    t.Step();
    EXPECT_EQ(ButtonOf(a).taps, 2);
}

TEST(Keys, NamesOfTheControlChannel) {
    // Goes through the keys by number, so the values of Key must run from 0 to KeyCount - 1
    // without gaps.
    for (int i = 0; i < KeyCount; ++i) {
        const auto key = static_cast<Key>(i);
        EXPECT_EQ(KeyNamed(KeyName(key)), key) << KeyName(key);
    }
    // Text that is no key's name gives no value instead of some default key.
    EXPECT_EQ(KeyNamed("Space"), std::nullopt);
    EXPECT_EQ(KeyNamed(""), std::nullopt);
}

TEST(Wheel, ScrollsTheListUnderThePointerWithinItsBounds) {
    TestEngine t;
    ScrollingList s(*t);
    t.Step();
    const Rect w = s.window->ScreenRect();
    const Vec2 inside{w.x + w.w / 2, w.y + w.h / 2};
    t->Input().Wheel(inside, 120);
    t.Step();
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 120);
    // 120 + 5000 goes far past the end, so the list stops at 700, the content's 1000 less the
    // window's 300.
    t->Input().Wheel(inside, 5000);
    t.Step();
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 700) << "kept within the content";
    t->Input().Wheel(inside, -50);
    t.Step();
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 650);
    EXPECT_EQ(t->TapsDispatched(), 0) << "a wheel is no tap";

    // Beside the list, or with a mask over it, the wheel moves nothing.
    t->Input().Wheel({w.x + w.w + 50, inside.y}, 100);
    t.Step();
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 650);
    Mask(t->Root());
    // Without the mask this would bring the list to 550, well within its bounds.
    t->Input().Wheel(inside, -100);
    t.Step();
    EXPECT_FLOAT_EQ(s.list->AnchoredPosition().y, 650);
}

}  // namespace
}  // namespace quillora
