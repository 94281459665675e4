#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonCtrl;

// One speaker of a dialogue in the character menu.
class theCharactorBtn : public ComponentOf<theCharactorBtn> {
public:
    static constexpr std::string_view ComponentName = "theCharactorBtn";

    // The speaker's key (the `name` of its lines) and how it is shown (its Chinese name; empty:
    // the key).
    std::string MyName;
    std::string MyShownName;
    Ref<Element> MyNameObj{this, "MyNameObj"};
    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};

    void Start() override;
    void SetName();
};

// Fits an element's width to the screen's shape: layout width less a margin.
class AutoOptionWidth : public ComponentOf<AutoOptionWidth> {
public:
    static constexpr std::string_view ComponentName = "AutoOptionWidth";

    Ref<Element> TargetObj{this, "TargetObj"};
    float ScreenRatio = 0;

    void Start() override;
};

// Three masks that block taps on the sentence list, the sound control and the record control.
class LessonUIMaskRoot : public ComponentOf<LessonUIMaskRoot> {
public:
    static constexpr std::string_view ComponentName = "LessonUIMaskRoot";

    Ref<Element> SentenseMask{this, "SentenseMask"};
    Ref<Element> SoundbtnMask{this, "SoundbtnMask"};
    Ref<Element> RecordbtnMask{this, "RecordbtnMask"};

    void SentenseMaskOn();
    void SentenseMaskOff();
    void SoundbtnMaskOn();
    void SoundbtnMaskOff();
    void RecordbtnMaskOn();
    void RecordbtnMaskOff();
};

}  // namespace quillora
