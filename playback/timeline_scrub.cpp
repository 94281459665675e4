/*
 * Turns taps and drags on a time line into scroll bar values and tells the player when to seek.
 * The value is set before Seek is emitted, so the handler can read the new place from the bar.
 */
#include "playback/timeline_scrub.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

namespace {

// Where the finger went down: the engine keeps it for the tap and for the drag's start.
float DownX(Engine& engine) {
    const auto& fingers = engine.Input().Fingers();
    return fingers.empty() ? 0.0f : fingers.front().start.x;
}

}  // namespace

void TimelineScrub::PutAt(float x) {
    ScrollBar* bar = Owner().GetScrollBar();
    const Rect r = Owner().ScreenRect();
    if (bar == nullptr || r.w <= 0) return;
    // A touch at 150 on a bar starting at 100 and 200 wide gives 0.25.
    bar->SetValue((x - r.x) / r.w);
}

void TimelineScrub::Tap() {
    PutAt(DownX(TheEngine()));
    Seek.Emit();
}

void TimelineScrub::OnDrag(DragPhase phase, Vec2 delta) {
    switch (phase) {
        case DragPhase::Begin:
            fingerX_ = DownX(TheEngine());
            dragging_ = true;
            PutAt(fingerX_);
            break;
        case DragPhase::Move:
            // Moves bring just a change, so the position is summed from where the finger went
            // down.
            fingerX_ += delta.x;
            PutAt(fingerX_);
            break;
        case DragPhase::End:
            // Cleared before the signal, so its handlers find the drag over.
            dragging_ = false;
            Seek.Emit();
            break;
    }
}

TimelineScrub& AddTimelineScrub(Element& control) {
    auto& scrub = control.AddComponent<TimelineScrub>();
    control.SetDragTarget(&scrub);
    control.OnTap(scrub, &TimelineScrub::Tap, "seekTime");
    return scrub;
}

}  // namespace quillora
