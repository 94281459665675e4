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

    FirstHelpCtrl* MyCtrl = nullptr;
    Element* FirstHelpCtrlLast = nullptr;
    Element* FirstHelpCtrlNext = nullptr;
    Element* FirstHelpCtrlEnd = nullptr;
    Element* FirstHelpStepParent = nullptr;
    // The step panels: the children of FirstHelpStepParent in child order.
    std::vector<Element*> FirstHelpStep;
    Vec2 LeftBtnPos{15, -1000};
    Vec2 RightBtnPos{-15, -1000};
    Vec2 HideBtnPos{-1280, -1000};

    // When the scene has set the component up: collects the step panels.
    void Awake();
    void Start() override;
    void HelpCtrlNext();
    void HelpCtrlLast();
    void HelpCtrlEnd();
    // Back to the first step: controls in their first places at once, every step off screen.
    void ResetStep();
    void AddAni(Element* nowObj, Vec2 nowStartPos, Vec2 nowEndPos);

    void Remap(const CloneMap& map) override;
};

}  // namespace quillora
