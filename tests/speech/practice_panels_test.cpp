#include "speech/practice_panels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lesson/lesson_ctrl.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/core/engine.hpp"
#include "speech/single_record_ui.hpp"
#include "speech/story_record_ui_root.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// The practice panels bind their own parts; what they tell the rest of the screen (a scored
// take, for the lesson's progress) the scene must connect, or the panel starts as a wiring
// fault naming the signal.
TEST(PracticePanels, PanelsWhoseScoredTakesGoNowhereAreWiringFaults) {
    TestEngine t;
    std::vector<std::string> faults;
    t->SetWiringFault([&faults](const std::string& what) { faults.push_back(what); });
    auto& ctrl = t->Root().AddChild("LessonCtrl").AddComponent<LessonCtrl>();
    auto& masks = t->Root().AddChild("LessonUIMaskRoot").AddComponent<LessonUIMaskRoot>();
    Element& singleRoot = t->Root().AddChild("SingleRecordUIRoot");
    Element& storyRoot = t->Root().AddChild("StoryRecordUIRoot");
    const LessonPracticePart part = BuildLessonPractice(t->Root(), ctrl, masks, singleRoot, storyRoot);
    EXPECT_EQ(&part.single.Owner(), &singleRoot);
    EXPECT_EQ(&part.story.Owner(), &storyRoot);
    t.Step();
    auto faultOf = [&faults](const std::string& component) {
        for (const std::string& f : faults) {
            if (f.find(component + " on") != std::string::npos) return f;
        }
        return std::string();
    };
    for (const char* panel : {"SingleRecordUI", "StoryRecordUIRoot"}) {
        const std::string fault = faultOf(panel);
        EXPECT_NE(fault.find("TakeScored"), std::string::npos) << panel << ": " << fault;
    }
    // Nothing the builder itself binds is missing.
    for (const char* bound :
         {"MyCtrl", "CallMask", "Feedback", "PanelFeedback", "RowFeedback", "Recordbar"}) {
        for (const char* panel : {"SingleRecordUI", "StoryRecordUIRoot"}) {
            EXPECT_EQ(faultOf(panel).find(std::string(" ") + bound), std::string::npos)
                << panel << " " << bound;
        }
    }
}

}  // namespace
}  // namespace quillora
