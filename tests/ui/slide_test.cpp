/*
 * Runs slides on a test engine frame by frame and checks the position, the remaining component and
 * the moment of arrival.
 */
#include "ui/slide.hpp"

#include <gtest/gtest.h>

#include "platform/core/element.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

TEST(FirstHelpAni, JumpsToTheStartCoversAThirdPerFrameAtThirtyAndSnapsAtTheEnd) {
    testing::TestEngine t;
    Element& e = t->Root().AddChild("Slid");
    SlideElement(e, {100, 0}, {400, 0});
    EXPECT_EQ(e.AnchoredPosition(), (Vec2{100, 0}));
    t.Step();
    // A third of the 300 units to go: speed 10 times a frame of 1/30 s, so 100 becomes 200.
    EXPECT_NEAR(e.AnchoredPosition().x, 200, 1e-3);
    ASSERT_NE(e.GetComponent<FirstHelpAni>(), nullptr);
    EXPECT_NEAR(e.GetComponent<FirstHelpAni>()->StartPos.x, 200, 1e-3);
    // The 200 units left shrink by a third each frame and drop below 1 on the 14th, so 30 frames
    // are ample.
    t.Step(30);
    EXPECT_EQ(e.AnchoredPosition(), (Vec2{400, 0}));
    EXPECT_EQ(e.GetComponent<FirstHelpAni>(), nullptr) << "the slide did not remove itself";
}

TEST(FirstHelpAni, ALongFrameArrivesAtOnceAndANewSlideReplacesTheRunningOne) {
    testing::TestEngine t;
    Element& e = t->Root().AddChild("Slid");
    SlideElement(e, {0, 0}, {0, 300});
    t.Step();
    SlideElement(e, {0, 300}, {0, 0});
    int slides = 0;
    // Components marked as removed may still be listed, so they are left out of the count.
    for (const auto& c : e.Components()) slides += !c->Removed() && c->TypeName() == "FirstHelpAni";
    EXPECT_EQ(slides, 1);
    EXPECT_EQ(e.AnchoredPosition(), (Vec2{0, 300}));
    // Speed 10 times one second is a fraction of 10, which must stop at the end and not overshoot
    // it.
    t.Step(1, 1.0f);
    EXPECT_EQ(e.AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(e.GetComponent<FirstHelpAni>(), nullptr);
}

}  // namespace
}  // namespace quillora
