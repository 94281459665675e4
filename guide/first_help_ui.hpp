#pragma once

#include <vector>

#include "platform/core/component.hpp"

namespace quillora {

class FirstHelpCtrl;

// The tour panel: its step panels and the next, back and end controls, which slide in and out
// as the learner moves between steps.
class FirstHelpUI : public ComponentOf<FirstHelpUI> {
public:
    static constexpr std::string_view ComponentName = "FirstHelpUI";

    Ref<FirstHelpCtrl> MyCtrl{this, "MyCtrl"};
    Ref<Element> FirstHelpCtrlLast{this, "FirstHelpCtrlLast"};
    Ref<Element> FirstHelpCtrlNext{this, "FirstHelpCtrlNext"};
    Ref<Element> FirstHelpCtrlEnd{this, "FirstHelpCtrlEnd"};
    Ref<Element> FirstHelpStepParent{this, "FirstHelpStepParent"};
    // The step panels: the children of FirstHelpStepParent in child order.
    RefList<Element> FirstHelpStep{this, "FirstHelpStep"};
    Vec2 LeftBtnPos{15, -1000};
    Vec2 RightBtnPos{-15, -1000};
    Vec2 HideBtnPos{-1280, -1000};
    // The three controls' common parent, moved up per step so that the controls never lie on the
    // part of the screen that step explains (the positions above are within it); and how far up
    // for each step (none given: not moved).
    OptionalRef<Element> FirstHelpCtrlRow{this, "FirstHelpCtrlRow"};
    std::vector<float> ControlRowRaise;

    // When the scene has set the component up: collects the step panels.
    void Awake();
    void Start() override;
    // Keeps the controls' row where the current step wants it.
    void Update() override;
    void HelpCtrlNext();
    void HelpCtrlLast();
    void HelpCtrlEnd();
    // Back to the first step: controls in their first places at once, every step off screen.
    void ResetStep();
    void AddAni(Element& nowObj, Vec2 nowStartPos, Vec2 nowEndPos);

private:
    void PlaceControlRow();
};

}  // namespace quillora
