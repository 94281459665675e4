/*
 * Moves the tour's controls to match the controller's StepNum, which the next and back handlers
 * change first and then read to choose the slides. The step panels watch the same number and slide
 * themselves. ResetStep puts everything in place at once when the tour opens, and relies on
 * StepNum already being 0.
 */
#include "guide/first_help_ui.hpp"

#include <algorithm>

#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_step.hpp"
#include "platform/core/element.hpp"
#include "ui/slide.hpp"

namespace quillora {

void FirstHelpUI::Awake() {
    FirstHelpStep.Clear();
    for (std::size_t i = 0; i < FirstHelpStepParent->ChildCount(); ++i)
        FirstHelpStep.Add(FirstHelpStepParent->Child(i));
}

void FirstHelpUI::Start() {
    LeftBtnPos = {15, -1000};
    RightBtnPos = {-15, -1000};
    HideBtnPos = {-1280, -1000};
}

void FirstHelpUI::Update() { PlaceControlRow(); }

void FirstHelpUI::PlaceControlRow() {
    if (FirstHelpCtrlRow == nullptr) return;
    const auto step = static_cast<std::size_t>(std::max(0, MyCtrl->StepNum));
    // A step past the end of the list leaves the row at 0. Controls wanted 760 below the top get
    // 1000 - 760 = 240.
    const float raise = step < ControlRowRaise.size() ? ControlRowRaise[step] : 0.0f;
    if (FirstHelpCtrlRow->AnchoredPosition().y != raise) FirstHelpCtrlRow->SetAnchoredPosition({0, raise});
}

void FirstHelpUI::ResetStep() {
    PlaceControlRow();
    FirstHelpCtrlEnd->Hide();
    // A slide still running on a control (the tour ended while its controls slid away) would
    // carry it off again once the tour shows: the controls stop where they are put.
    FirstHelpCtrlLast->RemoveComponent<FirstHelpAni>();
    FirstHelpCtrlNext->RemoveComponent<FirstHelpAni>();
    FirstHelpCtrlLast->SetAnchoredPosition(HideBtnPos);
    FirstHelpCtrlNext->SetAnchoredPosition(RightBtnPos);
    for (Element* step : FirstHelpStep) {
        step->SetAnchoredPosition({-1280, 0});
        // With isShow cleared, panel 0 slides in again at its next update, even if it was showing
        // when the tour ended.
        if (auto* panel = step->GetComponent<quillora::FirstHelpStep>()) panel->isShow = false;
        step->RemoveComponent<FirstHelpAni>();
    }
}

void FirstHelpUI::HelpCtrlNext() {
    if (!MyCtrl->NextStep()) return;
    const int steps = static_cast<int>(FirstHelpStep.size());
    // With five steps this is StepNum 4: both controls leave, and the last panel's ClickBtn brings
    // out the end control.
    if (MyCtrl->StepNum == steps - 1) {
        AddAni(*FirstHelpCtrlNext, RightBtnPos, HideBtnPos);
        AddAni(*FirstHelpCtrlLast, LeftBtnPos, HideBtnPos);
    }
    if (MyCtrl->StepNum == 1) AddAni(*FirstHelpCtrlLast, HideBtnPos, LeftBtnPos);
}

void FirstHelpUI::HelpCtrlLast() {
    if (MyCtrl->StepNum <= 0) return;
    --MyCtrl->StepNum;
    const int steps = static_cast<int>(FirstHelpStep.size());
    if (MyCtrl->StepNum == 0) AddAni(*FirstHelpCtrlLast, LeftBtnPos, HideBtnPos);
    if (FirstHelpCtrlEnd->Shown()) FirstHelpCtrlEnd->Hide();
    // Going back from the last step, 4 to 3 of five, returns both controls that HelpCtrlNext sent
    // away.
    if (MyCtrl->StepNum == steps - 2) {
        AddAni(*FirstHelpCtrlNext, HideBtnPos, RightBtnPos);
        AddAni(*FirstHelpCtrlLast, HideBtnPos, LeftBtnPos);
    }
}

void FirstHelpUI::HelpCtrlEnd() { MyCtrl->EndHelp(); }

void FirstHelpUI::AddAni(Element& nowObj, Vec2 nowStartPos, Vec2 nowEndPos) {
    SlideElement(nowObj, nowStartPos, nowEndPos);
}

}  // namespace quillora
