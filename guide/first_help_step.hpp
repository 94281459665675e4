#pragma once

#include <cstdint>

#include "platform/core/component.hpp"

namespace quillora {

class FirstHelpUI;

// One step panel of the tour: slides in when its number becomes the current step (running the
// tap handler of its ClickBtn, if that is shown) and out when another step becomes current.
class FirstHelpStep : public ComponentOf<FirstHelpStep> {
public:
    static constexpr std::string_view ComponentName = "FirstHelpStep";

    Ref<FirstHelpUI> MyUI{this, "MyUI"};
    // The parent whose children are the steps.
    Ref<Element> MyParent{this, "MyParent"};
    std::int32_t MyNum = 0;
    // Where the step is shown: its position when the scene set it up.
    Vec2 EndPos{};
    Vec2 StartPos{-1280, 0};
    bool isShow = false;
    // A control of the screen whose tap handler runs when this step slides in; may be none.
    OptionalRef<Element> ClickBtn{this, "ClickBtn"};

    // When the scene has set the component up: remembers where the step is shown.
    void Awake();
    void Start() override;
    void Update() override;
    void AddAni(Vec2 nowStartPos, Vec2 nowEndPos);
};

}  // namespace quillora
