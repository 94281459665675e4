#include "platform/core/scroll_view.hpp"

#include <algorithm>

#include "platform/core/element.hpp"

namespace quillora {

void ScrollView::Start() { Owner().SetDragTarget(this); }

void ScrollView::OnDrag(DragPhase phase, Vec2 delta) {
    if (phase != DragPhase::Move) return;
    // Screen y grows upwards: a finger moving up moves the content up.
    const float maxY = std::max(0.0f, Content->Height() - Owner().Height());
    Vec2 p = Content->AnchoredPosition();
    p.y = std::clamp(p.y + delta.y, 0.0f, maxY);
    Content->SetAnchoredPosition(p);
}

}  // namespace quillora
