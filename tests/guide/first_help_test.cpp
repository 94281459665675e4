/*
 * Runs the help tour's controller, its UI and its step panels on a test engine, without loading a
 * scene. Each test builds a Tour, which wires the parts by hand and leaves the panel hidden. The
 * tests then call the controller or the UI directly and step the engine so that slides can run.
 * What they check is the step number, where the controls and panels rest, and how often a step
 * worked its button.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_step.hpp"
#include "guide/first_help_ui.hpp"
#include "platform/core/element.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

// Positions are compared for exact equality, so a slide has to land on its target and not merely
// near it. Hidden and OffScreen share x -1280: the first is for the controls, the second for
// waiting step panels.
const Vec2 Left{15, -1000}, Right{-15, -1000}, Hidden{-1280, -1000}, OffScreen{-1280, 0};

// Counts the taps its element's handler receives.
class TapCounter : public ComponentOf<TapCounter> {
public:
    static constexpr std::string_view ComponentName = "TapCounter";
    void Tapped() { ++taps; }
    int taps = 0;
};

// A tour of `steps` step panels, wired as a scene would, on an engine whose first-use marker
// exists (so it stays closed until opened).
struct Tour {
    // The order matters: references and starting positions are set first, then Awake runs on the
    // UI and on the steps, and the panel is hidden last.
    explicit Tour(int steps) {
        Element& root = t->Root();
        ctrl = &root.AddChild("FirstHelpCtrl").AddComponent<FirstHelpCtrl>();
        panel = &root.AddChild("FirstHelpUIObj");
        ui = &panel->AddComponent<FirstHelpUI>();
        ctrl->FirstHelpUIObj = *panel;
        ctrl->MyUI = *ui;
        ui->MyCtrl = *ctrl;
        Element& parent = panel->AddChild("Steps");
        ui->FirstHelpStepParent = parent;
        for (int i = 0; i < steps; ++i) {
            Element& step = parent.AddChild("Step" + std::to_string(i));
            // Each step gets its own height, so step 3 sits at y -120 and a panel that came back
            // to another step's place would fail the position check.
            step.SetAnchoredPosition({0, static_cast<float>(-40 * i)});
            auto& part = step.AddComponent<FirstHelpStep>();
            part.MyUI = *ui;
            part.MyParent = parent;
            // The parameter hides the member of the same name, hence this->.
            this->steps.push_back(&part);
        }
        Element& clicked = root.AddChild("Clicked");
        counter = &clicked.AddComponent<TapCounter>();
        clicked.OnTap(*counter, &TapCounter::Tapped, "Tapped");
        ui->FirstHelpCtrlLast = panel->AddChild("Last");
        ui->FirstHelpCtrlNext = panel->AddChild("Next");
        ui->FirstHelpCtrlEnd = panel->AddChild("End");
        ui->FirstHelpCtrlLast->SetAnchoredPosition(Hidden);
        ui->FirstHelpCtrlNext->SetAnchoredPosition(Right);
        ui->Awake();
        for (auto* part : this->steps) part->Awake();
        panel->Hide();
        t.Step();
    }
    // Long enough for every slide to arrive.
    void Settle() { t.Step(40); }
    Vec2 LastPos() const { return ui->FirstHelpCtrlLast->AnchoredPosition(); }
    Vec2 NextPos() const { return ui->FirstHelpCtrlNext->AnchoredPosition(); }

    // Declared first because the constructor builds everything under this engine's root; the
    // pointers below lead into that tree and are good only while the Tour lives.
    testing::TestEngine t;
    FirstHelpCtrl* ctrl;
    FirstHelpUI* ui;
    Element* panel;
    std::vector<FirstHelpStep*> steps;
    TapCounter* counter;
};

struct ControlCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int steps;
    // N: next, L: back, in this order, each followed by the slides settling.
    const char* moves;
    int stepNum;
    Vec2 last;
    Vec2 next;
};

class TourControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(TourControls, SlideToWhereTheStepNeedsThem) {
    const ControlCase& c = GetParam();
    Tour tour(c.steps);
    tour.ctrl->ActiveHelp();
    tour.Settle();
    // With four steps, "NNNL" goes 0, 1, 2, 3 and back to 2, while the fourth N of "NNNN" finds
    // the tour at step 3 and changes nothing.
    for (const char* m = c.moves; *m != '\0'; ++m) {
        if (*m == 'N') tour.ui->HelpCtrlNext();
        if (*m == 'L') tour.ui->HelpCtrlLast();
        tour.Settle();
    }
    EXPECT_EQ(tour.ctrl->StepNum, c.stepNum);
    EXPECT_EQ(tour.LastPos(), c.last);
    EXPECT_EQ(tour.NextPos(), c.next);
    // Only the current step is in, at the place the scene gave it; the others wait off screen.
    for (int i = 0; i < c.steps; ++i) {
        const Element& step = tour.steps[static_cast<std::size_t>(i)]->Owner();
        // With stepNum 2, panel 2 is expected at {0, -80} and the others at {-1280, 0}.
        const Vec2 expected = i == c.stepNum ? Vec2{0, static_cast<float>(-40 * i)} : OffScreen;
        EXPECT_EQ(step.AnchoredPosition(), expected) << "step " << i;
        EXPECT_EQ(tour.steps[static_cast<std::size_t>(i)]->isShow, i == c.stepNum) << "step " << i;
    }
}

// The two-step rows do not follow from the four-step ones. With four steps both controls leave at
// the last step and back leaves at the first; with two, back stays at Left in both places once
// next has been used.
INSTANTIATE_TEST_SUITE_P(
    Tour, TourControls,
    ::testing::Values(ControlCase{"FourStepsAtTheStart", 4, "", 0, Hidden, Right},
                      ControlCase{"FourStepsNextShowsBack", 4, "N", 1, Left, Right},
                      ControlCase{"FourStepsMiddle", 4, "NN", 2, Left, Right},
                      ControlCase{"FourStepsToTheLastSlidesBothAway", 4, "NNN", 3, Hidden, Hidden},
                      ControlCase{"FourStepsBackFromTheLastBringsBothBack", 4, "NNNL", 2, Left, Right},
                      ControlCase{"FourStepsBackToTheFirstSlidesBackAway", 4, "NL", 0, Hidden, Right},
                      ControlCase{"FourStepsNextAtTheLastStaysThere", 4, "NNNN", 3, Hidden, Hidden},
                      ControlCase{"FourStepsBackAtTheFirstStaysThere", 4, "L", 0, Hidden, Right},
                      ControlCase{"TwoStepsNextHidesNextShowsBack", 2, "N", 1, Left, Hidden},
                      ControlCase{"TwoStepsBackShowsBoth", 2, "NL", 0, Left, Right}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TourControls, OpeningAgainPutsTheControlsBackAtOnceEvenMidSlide) {
    Tour tour(4);
    tour.ctrl->ActiveHelp();
    tour.Settle();
    tour.ui->HelpCtrlNext();
    tour.ui->HelpCtrlNext();
    tour.ui->HelpCtrlNext();
    tour.t.Step();  // the controls are on their way out
    // Shown by hand, so that finding it hidden after the reopening means something.
    tour.ui->FirstHelpCtrlEnd->Show();
    tour.ui->HelpCtrlEnd();
    tour.t.Step();
    // No frame runs between this call and the next three checks, so the controls must be placed at
    // once and not by a slide. The settling afterwards gives a leftover slide the time to do its
    // harm.
    tour.ctrl->ActiveHelp();
    EXPECT_FALSE(tour.ui->FirstHelpCtrlEnd->Shown());
    EXPECT_EQ(tour.LastPos(), Hidden);
    EXPECT_EQ(tour.NextPos(), Right);
    tour.Settle();
    EXPECT_EQ(tour.ctrl->StepNum, 0);
    EXPECT_EQ(tour.NextPos(), Right) << "a slide left over from before carried the next control away";
}

TEST(TourControls, BackHidesTheEndControl) {
    Tour tour(3);
    tour.ctrl->ActiveHelp();
    tour.ui->HelpCtrlNext();
    tour.ui->HelpCtrlNext();
    tour.ui->FirstHelpCtrlEnd->Show();
    // Checked without a frame in between, so the hiding has to happen inside this call.
    tour.ui->HelpCtrlLast();
    EXPECT_FALSE(tour.ui->FirstHelpCtrlEnd->Shown());
}

TEST(TourSteps, AShownClickBtnIsWorkedOnceAsItsStepSlidesInAHiddenOneNever) {
    Tour tour(3);
    // Steps 1 and 2 share one counter and step 0 has no button, so the count reads 0 on opening, 1
    // at step 1, still 1 at step 2 while the button is hidden, and 2 on returning to step 1.
    tour.steps[1]->ClickBtn = &tour.counter->Owner();
    tour.steps[2]->ClickBtn = &tour.counter->Owner();
    tour.ctrl->ActiveHelp();
    tour.Settle();
    EXPECT_EQ(tour.counter->taps, 0);
    tour.ui->HelpCtrlNext();
    tour.Settle();
    // Settling runs 40 frames, so a step that worked its button on each frame would be caught
    // here.
    EXPECT_EQ(tour.counter->taps, 1);
    tour.counter->Owner().Hide();
    tour.ui->HelpCtrlNext();
    tour.Settle();
    EXPECT_EQ(tour.counter->taps, 1) << "a hidden control was worked";
    tour.counter->Owner().Show();
    tour.ui->HelpCtrlLast();
    tour.Settle();
    EXPECT_EQ(tour.counter->taps, 2) << "coming back to a step slides it in again";
}

TEST(TourSteps, StepNumbersAreTheirPlacesAmongTheSteps) {
    Tour tour(3);
    tour.ctrl->ActiveHelp();
    tour.t.Step();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tour.steps[static_cast<std::size_t>(i)]->MyNum, i);
}

// The tour is never opened here: the controller counts by itself. From 0 it refuses to go back,
// moves to 1, refuses to pass the second step, then returns to 0.
TEST(TourCtrl, NextAndLastStepSayWhetherTheStepChanged) {
    Tour tour(2);
    EXPECT_FALSE(tour.ctrl->LastStep());
    EXPECT_TRUE(tour.ctrl->NextStep());
    EXPECT_EQ(tour.ctrl->StepNum, 1);
    EXPECT_FALSE(tour.ctrl->NextStep());
    EXPECT_TRUE(tour.ctrl->LastStep());
    EXPECT_EQ(tour.ctrl->StepNum, 0);
}

}  // namespace
}  // namespace quillora
