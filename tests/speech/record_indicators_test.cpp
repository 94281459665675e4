/*
 * Steps the visual components around a recording through frames of chosen length and checks what
 * their elements show: a picture, a width, a rotation or a position. Scene values are set before
 * the first step, because several components overwrite them when they start. The two sliding
 * components are measured by counting frames until the position equals the target exactly, so they
 * must land on it, not just come near. The background also reads a flow controller, whose current
 * row lets it move and whose mode decides what follows an arrival.
 */
#include "speech/record_indicators.hpp"

#include <gtest/gtest.h>

#include "lesson/lesson_ctrl.hpp"
#include "platform/core/engine.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

TEST(RecordCountDown, ShowsThreeTwoOneOnePerSecondAndThenStays) {
    TestEngine t;
    Element& e = t->Root().AddChild("RecordCountDownUI");
    e.AddImage("blank");
    auto& pictures = e.AddComponent<RecordSpirte>();
    pictures.three = "three";
    pictures.two = "two";
    pictures.one = "one";
    e.AddComponent<RecordCountDown>();
    // Started in the first frame, at 0.5 s; each step below is the time since then.
    t.Step(1, 0.5f);
    EXPECT_EQ(e.GetImage()->picture, "three");
    // The running sums are 0.99, 1.00, 2.00 and 3.50 s, so the first change falls on the full
    // second itself and "one" outlasts the third.
    const std::pair<float, const char*> steps[] = {
        {0.99f, "three"}, {0.01f, "two"}, {1.0f, "one"}, {1.5f, "one"}};
    float elapsed = 0;
    for (const auto& [dt, picture] : steps) {
        t.Step(1, dt);
        elapsed += dt;
        EXPECT_EQ(e.GetImage()->picture, picture) << "at e = " << elapsed;
    }
    // From the third second on the picture is left alone.
    e.GetImage()->picture = "other";
    t.Step(1, 0.5f);
    EXPECT_EQ(e.GetImage()->picture, "other");
}

TEST(RecordbarCount, GrowsToTheParentsWidthInItsTimeAndOnPastIt) {
    TestEngine t;
    Element& track = t->Root().AddChild("Track");
    track.SetSizeDelta({600, 40});
    Element& bar = track.AddChild("Recordbar");
    // Both anchors share one point, so the bar's width is its own size and does not stretch with
    // the track.
    bar.SetAnchors({0, 0.5f}, {0, 0.5f});
    bar.SetSizeDelta({77, 3});
    bar.AddComponent<RecordbarCount>().audioTime = 6;
    // The starting frame's 0.5 s does not count: the width is 0 after it, and 77 by 3 has given
    // way to a height of 25.
    t.Step(1, 0.5f);
    EXPECT_FLOAT_EQ(bar.Width(), 0);
    EXPECT_FLOAT_EQ(bar.Height(), 25);
    EXPECT_FLOAT_EQ(bar.GetComponent<RecordbarCount>()->UILength, 600);
    t.Step(1, 1.5f);
    // 600 wide in 6 s is 100 a second, so 1.5 s gives 150; 6.6 s in all gives 660, with no stop at
    // the parent's edge.
    EXPECT_NEAR(bar.Width(), 150, 1e-3);
    t.Step(1, 4.5f);
    EXPECT_NEAR(bar.Width(), 600, 1e-3);
    EXPECT_FLOAT_EQ(bar.Height(), 25);
    t.Step(1, 0.6f);
    EXPECT_NEAR(bar.Width(), 660, 1e-3);
}

TEST(RestForNextAni, TurnsClockwiseThirtyDegreesASecondWhileShown) {
    TestEngine t;
    Element& spinner = t->Root().AddChild("Spinner");
    auto& spin = spinner.AddComponent<RestForNextAni>();
    spin.Speed = 99;  // the scene's value gives way to the component's own
    t.Step(30);
    EXPECT_FLOAT_EQ(spin.Speed, -30);
    EXPECT_NEAR(spinner.Rotation(), -30, 0.01);
    spinner.Hide();
    t.Step(30);
    EXPECT_NEAR(spinner.Rotation(), -30, 0.01);
    spinner.Show();
    // At 30 frames a second this is 11 s, or 330 degrees; the hidden second added nothing.
    t.Step(330);
    // Kept within one turn: -30 - 330 = -360 is a whole turn.
    EXPECT_GT(spinner.Rotation(), -360.01f);
    EXPECT_LT(std::fabs(std::fmod(spinner.Rotation(), 360.0f)), 0.1f);
}

struct RollCase {
    const char* name;
    float frameSeconds;
    int frames;
};

class RestForNextRollTest : public ::testing::TestWithParam<RollCase> {};

TEST_P(RestForNextRollTest, SlidesInRemovingItselfAndOutHidingThePanel) {
    const RollCase& c = GetParam();
    TestEngine t;
    Element& panel = t->Root().AddChild("RestForNext");
    auto slide = [&](Vec2 from, Vec2 to, float count) {
        // Each slide starts on a fresh component, so the defaults checked below hold for both.
        panel.RemoveComponent<RestForNextRoll>();
        auto& roll = panel.AddComponent<RestForNextRoll>();
        EXPECT_EQ(roll.Speed, 15);
        EXPECT_EQ(roll.TimeCount, 0);
        roll.SetValue(from, to, count);
        EXPECT_EQ(panel.AnchoredPosition(), from);
        int frames = 0;
        // A slide that does not arrive ends at 100 frames and fails the caller's comparison.
        while (panel.AnchoredPosition() != to && frames < 100) {
            t.Step(1, c.frameSeconds);
            ++frames;
        }
        return frames;
    };
    // A last argument of 0 makes the roll remove itself on arrival; 1 hides the panel and leaves
    // the roll on it.
    EXPECT_EQ(slide({0, -560}, {0, -200}, 0), c.frames);
    EXPECT_TRUE(panel.Shown());
    EXPECT_EQ(panel.GetComponent<RestForNextRoll>(), nullptr);

    EXPECT_EQ(slide({0, -200}, {0, -560}, 1), c.frames);
    EXPECT_FALSE(panel.Shown());
    EXPECT_NE(panel.GetComponent<RestForNextRoll>(), nullptr);
}

// Speed 15 times the frame time is the share of the remaining way covered: 15/30 is half, 15/15
// all of it, and 0.25 * 15 = 3.75 still stops at the target. Seven halvings of 360 leave 2.8, and
// the eighth frame ends exactly on the target.
INSTANTIATE_TEST_SUITE_P(Indicators, RestForNextRollTest,
                         ::testing::Values(RollCase{"ThirtyFramesASecondHalvesTheWayEightTimes", 1.0f / 30,
                                                    8},
                                           RollCase{"AFifteenthOfASecondLandsInOneFrame", 1.0f / 15, 1},
                                           RollCase{"ALongerFrameLandsInOneFrame", 0.25f, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestForNextRoll, AtThirtyFramesASecondEachFrameCoversHalfTheRemainingWay) {
    TestEngine t;
    Element& panel = t->Root().AddChild("RestForNext");
    panel.AddComponent<RestForNextRoll>().SetValue({0, -560}, {0, -200}, 0);
    t.Step();
    // Half of 360 is 180, from -560 to -380; half of the remaining 180 is 90, to -290.
    EXPECT_NEAR(panel.AnchoredPosition().y, -380, 0.01);
    t.Step();
    EXPECT_NEAR(panel.AnchoredPosition().y, -290, 0.01);
}

// The background on its own, with a flow controller whose row and mode the test sets.
struct Background {
    Background() {
        ctrl = &testing::AddBareLesson(t->Root()).ctrl;
        bg = &t->Root().AddChild("WaitSentenceBG");
        auto& slide = bg->AddComponent<WaitSentenceBG>();
        slide.MyCtrl = *ctrl;
        slide.StartPos = {5, 5};  // replaced when it starts
        // This gives way too: a first frame covering a third of the way fits a speed of 10 at 30
        // frames a second, not 1.
        slide.Speed = 1;
    }
    // Frames until the background stands at (0, 430), or -1.
    int FramesToTop(int limit = 40) {
        // Outside "Single" a current row must be set first: a background still resting at (0, 0)
        // would count as arrived in frame 1.
        for (int i = 1; i <= limit; ++i) {
            t.Step();
            if (bg->AnchoredPosition() == Vec2{0, 430}) return i;
            // In a mode other than "Single" the arrival shows only as the jump back.
            if (ctrl->CtrlMode != PracticeMode::Single && bg->AnchoredPosition() == Vec2{0, 0}) return i;
        }
        return -1;
    }
    // Declared before the row, which is built on this engine and so is destroyed before it.
    TestEngine t;
    LessonCtrl* ctrl;
    Element* bg;
    Element row{*t, "Row"};
};

TEST(WaitSentenceBG, WithoutACurrentRowItDoesNotMove) {
    Background b;
    b.ctrl->CtrlMode = PracticeMode::Story;
    // Forty frames is no multiple of the 14-frame cycle, so a background that did move would be
    // caught mid-slide, not back at (0, 0).
    b.t.Step(40);
    EXPECT_EQ(b.bg->AnchoredPosition(), (Vec2{0, 0}));
}

TEST(WaitSentenceBG, InSingleItSlidesUpOnceInFourteenFramesAndStays) {
    Background b;
    b.ctrl->CtrlMode = PracticeMode::Single;
    b.ctrl->nowSentenceObj = &b.row;
    b.t.Step();
    EXPECT_NEAR(b.bg->AnchoredPosition().y, 430.0f / 3, 0.01);
    // One frame has already been stepped, so 13 more make 14. After 13 frames about 2.2 of the 430
    // would remain, and the last one closes it.
    EXPECT_EQ(b.FramesToTop(), 13);
    b.t.Step(30);
    EXPECT_EQ(b.bg->AnchoredPosition(), (Vec2{0, 430}));
}

TEST(WaitSentenceBG, InOtherModesItJumpsBackOnEachArrivalAndSlidesAgain) {
    for (const std::optional<PracticeMode> mode :
         {std::optional{PracticeMode::Story}, std::optional{PracticeMode::Conversation},
          std::optional<PracticeMode>{}}) {
        Background b;
        b.ctrl->CtrlMode = mode;
        b.ctrl->nowSentenceObj = &b.row;
        EXPECT_EQ(b.FramesToTop(), 14) << (mode ? PracticeModeText(*mode) : "(none)");
        // The frame after the jump already covers a third again, so there is no pause between
        // slides.
        b.t.Step();
        EXPECT_NEAR(b.bg->AnchoredPosition().y, 430.0f / 3, 0.01)
            << (mode ? PracticeModeText(*mode) : "(none)");
        EXPECT_EQ(b.FramesToTop(), 13) << (mode ? PracticeModeText(*mode) : "(none)");
    }
}

}  // namespace
}  // namespace quillora
