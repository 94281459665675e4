// The title bar's menu control at every step of both main scenes: what a step lays over the
// screen never covers it, and the menu it opens lies above that step with each of its controls
// in reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "app/system_ui.hpp"
#include "tests/daily/daily_fixture.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

// Opens the menu with its control, checks what lies on top, and closes it again the same way.
template <class Screen>
void ExpectMenuInReach(Screen& s, const std::string& step) {
    SCOPED_TRACE(step);
    Element& root = s.t->Root();
    auto hitIs = [&](const std::string& name) {
        Element& e = *root.Find(name);
        const Rect r = e.ScreenRect();
        // The hit test gives one element at the control's centre. Climbing its parents lets a
        // label or icon inside the control count as the control, while a panel laid over it leads
        // up a different chain and ends at null.
        for (const Element* hit = s.t->HitTest({r.x + r.w / 2, r.y + r.h / 2}); hit != nullptr;
             hit = hit->Parent()) {
            if (hit == &e) return true;
        }
        return false;
    };
    ASSERT_TRUE(root.Find("SystemMenuBtn")->ActiveInTree());
    EXPECT_TRUE(hitIs("SystemMenuBtn")) << "something lies over the menu control";
    SystemUI& ui = *root.Find("SystemUI")->GetComponent<SystemUI>();
    // The same control opens and closes the menu, so starting with an open menu would turn the
    // next tap into a close and the checks below would look at a menu sliding away.
    ASSERT_FALSE(ui.isSystemMenu);
    s.Tap(*root.Find("SystemMenuBtn"));
    // Forty frames outlast the slide, so the controls are tested at their open place and not on
    // the way there.
    s.Step(40);
    ASSERT_TRUE(ui.isSystemMenu);
    for (const char* control : {"EveryDayModeBtn", "EveryDayHelpBtn", "SystemWebBtn", "CloseAppBtn"})
        EXPECT_TRUE(hitIs(control)) << control << " is covered";
    // The lesson control is hidden while no lesson is set, and a hidden control could not be hit.
    if (SystemLoadingCtrl::HasLesson()) {
        EXPECT_TRUE(hitIs("LessonModeBtn")) << "LessonModeBtn is covered";
    }
    s.Tap(*root.Find("SystemMenuBtn"));
    s.Step(40);
    EXPECT_FALSE(ui.isSystemMenu);
}

WavData Voice() {
    WavData w;
    w.frequency = 8000;
    w.channels = 1;
    // Dividing by 32768 brings 16-bit sample values into the float range from -1 to 1: 16384
    // becomes 0.5.
    for (auto sample : testing::ToneSamples(30, 8000))
        w.samples.push_back(static_cast<float>(sample) / 32768.0f);
    return w;
}

struct Lesson {
    Lesson() : s(Voice()) {
        s.Serve("Dialog", lines);
        s.Open();
    }
    void WaitForRows() {
        // Waits at most 60 frames for both conditions: the row count must match and no request may
        // still be running. The assertion after the loop turns a timeout into a failure.
        for (int i = 0; i < 60 && (s.Rows().size() != lines.size() || s.http.InFlight() > 0); ++i) s.Step();
        ASSERT_EQ(s.Rows().size(), lines.size());
        s.Step();
    }
    // Back to the practice choice the way the learner gets there: the menu's lesson control.
    void BackToTheChoice() {
        s.Tap("SystemMenuBtn");
        s.Step(40);
        s.Tap("LessonModeBtn");
        // The scene being left also has two rows, so counting them at once could pass on the old
        // ones; the two frames give the reload time to begin.
        s.Step(2);
        WaitForRows();
        ASSERT_TRUE(s.Find("OptionMenuA").ActiveInTree());
    }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    // Runs frames until `name` shows (at most `frames`).
    bool StepUntil(const std::string& name, int frames) {
        // The check comes before each frame, so an element that already shows costs no frame, and
        // 0 frames just reports the present state.
        for (int i = 0; i < frames && !Shown(name); ++i) s.Step();
        return Shown(name);
    }

    // Members are built in this order and before the constructor's body, so the lines are filled
    // when Serve hands them out; WaitForRows takes its expected count from them too.
    std::vector<testing::SentenceSpec> lines = {{"Hi.", "Ann"}, {"Bye.", "Bob"}};
    testing::LessonScene s;
};

TEST(MenuAtEveryStep, OfALessonAndItsPracticeKinds) {
    Lesson l;
    l.s.Step();
    ASSERT_TRUE(l.Shown("LessonLoading"));
    ExpectMenuInReach(l.s, "while the lesson loads");
    l.WaitForRows();
    ASSERT_TRUE(l.Shown("OptionMenuA"));
    ExpectMenuInReach(l.s, "the practice choice");

    l.s.Tap("SetSingleUIBtn");
    l.s.Tap(*l.s.Rows()[0]);
    l.s.Step(10);
    l.s.Tap("SingleRecordStart");
    l.s.Step(5);
    ASSERT_TRUE(l.Shown("SingleRecordIng"));
    ExpectMenuInReach(l.s, "a single-sentence recording");
    l.s.Tap("SingleRecordIng");
    l.s.Step(5);
    ExpectMenuInReach(l.s, "a single sentence's result");

    l.BackToTheChoice();
    l.s.Tap("SetStoryUIBtn");
    l.s.Step(5);
    ExpectMenuInReach(l.s, "before the follow-reading starts");
    l.s.Tap("ToStartPractice");
    ASSERT_TRUE(l.StepUntil("SoundRecord", 600));
    ExpectMenuInReach(l.s, "a follow-reading take");
    // The open menu ended the run (nothing is recorded under it): it starts again.
    EXPECT_TRUE(l.Shown("ToStartPractice"));
    l.s.Tap("ToStartPractice");
    ASSERT_TRUE(l.StepUntil("StoryRecordResultRoot", 3000));
    ExpectMenuInReach(l.s, "the follow-reading result");

    l.BackToTheChoice();
    l.s.Tap("OptionCharactorBtn");
    l.s.Step(30);
    ASSERT_TRUE(l.Shown("OptionMenuB"));
    ExpectMenuInReach(l.s, "the character menu");
    l.s.Tap("OptionMenuBBtnObj#1");
    l.s.Step(5);
    l.s.Tap("ToStartPractice");
    ASSERT_TRUE(l.StepUntil("ListenSentence", 600));
    ExpectMenuInReach(l.s, "a role-play run");
}

TEST(MenuAtEveryStep, OfTheSentenceOfTheDay) {
    testing::DailyScreen s(Voice());
    s.OpenOn(2019, 3, 10);
    ExpectMenuInReach(s, "the day's pages");
    s.Tap("CallCanlendarBtn");
    s.Settle();
    s.Step(30);
    ASSERT_TRUE(s.Shown("CalendarUI"));
    ExpectMenuInReach(s, "the calendar");
    s.Tap("closeUIBtn");
    s.Step(30);
    s.Tap("EveryDaySpeakRecord");
    s.Step(40);
    ASSERT_EQ(s.PanelStep(), "EveryDaySpeakRecordStart");
    ExpectMenuInReach(s, "the record panel");
    s.Tap("EveryDaySpeakRecordStart");
    s.Step(5);
    ASSERT_EQ(s.PanelStep(), "EveryDaySpeakRecordIng");
    ExpectMenuInReach(s, "a daily recording");
}

}  // namespace
}  // namespace quillora
