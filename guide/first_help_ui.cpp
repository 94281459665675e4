#include "guide/first_help_ui.hpp"

#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_step.hpp"
#include "platform/core/element.hpp"
#include "ui/slide.hpp"

namespace quillora {

void FirstHelpUI::Remap(const CloneMap& map) {
    MyCtrl = map(MyCtrl);
    FirstHelpCtrlLast = map(FirstHelpCtrlLast);
    FirstHelpCtrlNext = map(FirstHelpCtrlNext);
    FirstHelpCtrlEnd = map(FirstHelpCtrlEnd);
    FirstHelpStepParent = map(FirstHelpStepParent);
    for (auto& step : FirstHelpStep) step = map(step);
}

void FirstHelpUI::Awake() {
    FirstHelpStep.clear();
    if (FirstHelpStepParent == nullptr) return;
    for (std::size_t i = 0; i < FirstHelpStepParent->ChildCount(); ++i)
        FirstHelpStep.push_back(&FirstHelpStepParent->Child(i));
}

void FirstHelpUI::Start() {
    LeftBtnPos = {15, -1000};
    RightBtnPos = {-15, -1000};
    HideBtnPos = {-1280, -1000};
}

void FirstHelpUI::ResetStep() {
    if (FirstHelpCtrlEnd != nullptr) FirstHelpCtrlEnd->Hide();
    // A slide still running on a control (the tour ended while its controls slid away) would
    // carry it off again once the tour shows: the controls stop where they are put.
    for (Element* control : {FirstHelpCtrlLast, FirstHelpCtrlNext}) {
        if (control != nullptr) control->RemoveComponent<FirstHelpAni>();
    }
    if (FirstHelpCtrlLast != nullptr) FirstHelpCtrlLast->SetAnchoredPosition(HideBtnPos);
    if (FirstHelpCtrlNext != nullptr) FirstHelpCtrlNext->SetAnchoredPosition(RightBtnPos);
    for (Element* step : FirstHelpStep) {
        if (step == nullptr) continue;
        step->SetAnchoredPosition({-1280, 0});
        if (auto* panel = step->GetComponent<quillora::FirstHelpStep>()) panel->isShow = false;
        step->RemoveComponent<FirstHelpAni>();
    }
}

void FirstHelpUI::HelpCtrlNext() {
    if (MyCtrl == nullptr || !MyCtrl->NextStep()) return;
    const int steps = static_cast<int>(FirstHelpStep.size());
    if (MyCtrl->StepNum == steps - 1) {
        AddAni(FirstHelpCtrlNext, RightBtnPos, HideBtnPos);
        AddAni(FirstHelpCtrlLast, LeftBtnPos, HideBtnPos);
    }
    if (MyCtrl->StepNum == 1) AddAni(FirstHelpCtrlLast, HideBtnPos, LeftBtnPos);
}

void FirstHelpUI::HelpCtrlLast() {
    if (MyCtrl == nullptr || MyCtrl->StepNum <= 0) return;
    --MyCtrl->StepNum;
    const int steps = static_cast<int>(FirstHelpStep.size());
    if (MyCtrl->StepNum == 0) AddAni(FirstHelpCtrlLast, LeftBtnPos, HideBtnPos);
    if (FirstHelpCtrlEnd != nullptr && FirstHelpCtrlEnd->Shown()) FirstHelpCtrlEnd->Hide();
    if (MyCtrl->StepNum == steps - 2) {
        AddAni(FirstHelpCtrlNext, HideBtnPos, RightBtnPos);
        AddAni(FirstHelpCtrlLast, HideBtnPos, LeftBtnPos);
    }
}

void FirstHelpUI::HelpCtrlEnd() {
    if (MyCtrl != nullptr) MyCtrl->EndHelp();
}

void FirstHelpUI::AddAni(Element* nowObj, Vec2 nowStartPos, Vec2 nowEndPos) {
    if (nowObj != nullptr) SlideElement(*nowObj, nowStartPos, nowEndPos);
}

}  // namespace quillora
