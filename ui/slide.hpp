#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// The one-run slide animator: slides its element from a start to an end position; each frame
// covers the fraction moveSpeed × frame time of the remaining way, and once closer than one unit
// it snaps to the end and removes itself. The guided tour slides its steps and controls with it,
// the system menu its panel (it carries the tour's name, and sits below both).
class FirstHelpAni : public ComponentOf<FirstHelpAni> {
public:
    static constexpr std::string_view ComponentName = "FirstHelpAni";

    Vec2 EndPos{};
    // Where the slide started; afterwards the position reached in the last frame.
    Vec2 StartPos{};
    float moveSpeed = 10;

    // Jumps the element to nowStartPos and slides it to nowEndPos from the next frame on.
    void SetAniValse(Vec2 nowStartPos, Vec2 nowEndPos);
    void Start() override;
    void Update() override;

    // Closer than this to the end, a slide is over.
    static constexpr float ArrivalDistance = 1.0f;
};

// Gives `element` a slide from `start` to `end`, replacing the one it may still be running.
void SlideElement(Element& element, Vec2 start, Vec2 end);

}  // namespace quillora
