/*
 * Runs one tour panel by polling: each update compares the panel's number with the controller's
 * StepNum, and isShow makes a change of match start one slide instead of a new one every time.
 */
#include "guide/first_help_step.hpp"

#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_ui.hpp"
#include "platform/core/element.hpp"
#include "ui/slide.hpp"

namespace quillora {

void FirstHelpStep::Awake() { EndPos = Owner().AnchoredPosition(); }

void FirstHelpStep::Start() {
    StartPos = {-1280, 0};
    // The number is the panel's place among its siblings, counted from 0 like StepNum, so
    // reordering the children reorders the tour.
    if (Owner().Parent() == MyParent.get()) MyNum = static_cast<std::int32_t>(Owner().IndexInParent());
    isShow = false;
    Owner().SetAnchoredPosition(StartPos);
}

void FirstHelpStep::Update() {
    const std::int32_t current = MyUI->MyCtrl->StepNum;
    if (MyNum == current && !isShow) {
        AddAni(StartPos, EndPos);
        isShow = true;
        // A control the learner cannot see is not worked for them either.
        if (ClickBtn != nullptr && ClickBtn->ActiveInTree()) ClickBtn->InvokeTap();
    } else if (MyNum != current && isShow) {
        AddAni(EndPos, StartPos);
        isShow = false;
    }
}

void FirstHelpStep::AddAni(Vec2 nowStartPos, Vec2 nowEndPos) {
    SlideElement(Owner(), nowStartPos, nowEndPos);
}

}  // namespace quillora
