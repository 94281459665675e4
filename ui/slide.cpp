/*
 * Moves an element by a fraction of the remaining way each frame, so it slows as it nears the end;
 * SlideElement starts it.
 */
#include "ui/slide.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

void FirstHelpAni::SetAniValse(Vec2 nowStartPos, Vec2 nowEndPos) {
    StartPos = nowStartPos;
    EndPos = nowEndPos;
    Owner().SetAnchoredPosition(StartPos);
}

// Overwrites any moveSpeed set before Start runs.
void FirstHelpAni::Start() { moveSpeed = 10; }

void FirstHelpAni::Update() {
    const Vec2 next =
        SlideStep(Owner().AnchoredPosition(), EndPos, moveSpeed * TheEngine().Clock().FrameTime());
    Owner().SetAnchoredPosition(next);
    StartPos = next;
    if (Distance(next, EndPos) < ArrivalDistance) {
        Owner().SetAnchoredPosition(EndPos);
        // Kept last: nothing may use this component once it is removed.
        Owner().RemoveComponent(*this);
    }
}

void SlideElement(Element& element, Vec2 start, Vec2 end) {
    FirstHelpAni* ani = element.GetComponent<FirstHelpAni>();
    // Reusing a running slide keeps two from pulling at the same position.
    if (ani == nullptr) ani = &element.AddComponent<FirstHelpAni>();
    ani->SetAniValse(start, end);
}

}  // namespace quillora
