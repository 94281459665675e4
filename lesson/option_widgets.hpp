#pragma once

#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class LessonCtrl;

// One speaker of a dialogue in the character menu.
class theCharactorBtn : public ComponentOf<theCharactorBtn> {
public:
    static constexpr std::string_view ComponentName = "theCharactorBtn";

    std::string MyName;
    Element* MyNameObj = nullptr;
    LessonCtrl* MyCtrl = nullptr;

    void Start() override;
    void SetName();
    void Remap(const CloneMap& map) override;
};

// Fits an element's width to the screen's shape: layout width less a margin.
class AutoOptionWidth : public ComponentOf<AutoOptionWidth> {
public:
    static constexpr std::string_view ComponentName = "AutoOptionWidth";

    Element* TargetObj = nullptr;
    float ScreenRatio = 0;

    void Start() override;
    void Remap(const CloneMap& map) override { TargetObj = map(TargetObj); }
};

// Three masks that block taps on the sentence list, the sound control and the record control.
class LessonUIMaskRoot : public ComponentOf<LessonUIMaskRoot> {
public:
    static constexpr std::string_view ComponentName = "LessonUIMaskRoot";

    Element* SentenseMask = nullptr;
    Element* SoundbtnMask = nullptr;
    Element* RecordbtnMask = nullptr;

    void SentenseMaskOn() { Set(SentenseMask, true); }
    void SentenseMaskOff() { Set(SentenseMask, false); }
    void SoundbtnMaskOn() { Set(SoundbtnMask, true); }
    void SoundbtnMaskOff() { Set(SoundbtnMask, false); }
    void RecordbtnMaskOn() { Set(RecordbtnMask, true); }
    void RecordbtnMaskOff() { Set(RecordbtnMask, false); }

    void Remap(const CloneMap& map) override;

private:
    static void Set(Element* mask, bool shown);
};

}  // namespace quillora
