/*
 * Draws a two-button panel pass by pass and checks how a tap made between passes comes back as a
 * button's result. TakeTap looks for the control among those of the last finished pass, and the
 * next pass reports the press through that button's return value. A tap therefore needs one pass
 * before it and one after it.
 */
#include "platform/core/immediate_gui.hpp"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// Two passes of a panel with two buttons, as the engine runs them frame after frame.
struct Panel {
    std::pair<bool, bool> Pass(bool drawSecond = true) {
        gui.BeginPass();
        const bool first = gui.Button({0, 0, 200, 100}, "one");
        const bool second = drawSecond && gui.Button({200, 0, 200, 100}, "two");
        gui.EndPass();
        return {first, second};
    }
    ImmediateGui gui;
};

TEST(ImmediateGui, ATapPressesTheControlOfTheLastPassUnderItOnce) {
    Panel p;
    EXPECT_EQ(p.gui.TakeTap({10, 10}), nullptr) << "nothing was drawn yet";
    p.Pass();
    ASSERT_EQ(p.gui.Controls().size(), 2u);
    // The second button covers x from 200 up to 400 and y from 0 up to 100. The point 399, 99 is
    // just inside, while 400 or 100 is already out.
    const ImmediateGui::Control* taken = p.gui.TakeTap({399, 99});
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->caption, "two");
    EXPECT_EQ(p.Pass(), std::make_pair(false, true));
    EXPECT_EQ(p.Pass(), std::make_pair(false, false)) << "a press is reported once";
    EXPECT_EQ(p.gui.TakeTap({400, 50}), nullptr) << "the right edge is outside";
    EXPECT_EQ(p.gui.TakeTap({100, 100}), nullptr) << "the bottom edge is outside";
}

TEST(ImmediateGui, APressOfAControlNotDrawnAgainIsDropped) {
    Panel p;
    p.Pass();
    ASSERT_NE(p.gui.TakeTap({250, 50}), nullptr);
    // The pass that leaves the button out uses up the press, so drawing the button again later
    // does not bring it back.
    EXPECT_EQ(p.Pass(false), std::make_pair(false, false));
    EXPECT_EQ(p.gui.Controls().size(), 1u);
    EXPECT_EQ(p.Pass(), std::make_pair(false, false)) << "the press came back a pass later";
}

}  // namespace
}  // namespace quillora
