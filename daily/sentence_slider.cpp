/*
 * Turns the daily pages by drag or arrow key, keeping NowPage equal to 2.5 minus CorePivotX: pages
 * 0 to 4 have pivots 2.5 to -1.5. SentenceSlider decides on a turn and changes the pivot.
 * SentenceSliderDrag moves the core with the finger, offsets a pivot change in LateUpdate, and
 * glides the core back to x 0 once no finger is down.
 */
#include "daily/sentence_slider.hpp"

#include <cmath>
#include <optional>

#include "platform/core/engine.hpp"

namespace quillora {

// ---- SentenceSlider

void SentenceSlider::Start() {
    isTouch = false;
    CorePivotX = FirstPagePivot;
    CorePosX = SentenceSliderCore->AnchoredPosition().x;
    NowPage = 0;
}

void SentenceSlider::SetPivotX(float pivotX) {
    CorePivotX = pivotX;
    SentenceSliderCore->SetPivot({CorePivotX, 0.5f});
}

// Showing the shell keeps a finger that is still down from turning the page just reset.
void SentenceSlider::resetSliderPos() {
    SetPivotX(FirstPagePivot);
    SentenceSliderShell->Show();
    NowPage = 0;
}

void SentenceSlider::TurnByKey() {
    const std::optional<quillora::Key> key = TheEngine().KeyBeingPressed();
    if (!key) return;
    float step = 0;
    if (*key == quillora::Key::Right && CorePivotX > -1) step = -1;
    if (*key == quillora::Key::Left && CorePivotX < 2) step = 1;
    if (step == 0) return;
    SetPivotX(CorePivotX + step);
    NowPage -= static_cast<int>(step);
    // The core jumped one page width; set back by as much, it glides into place as after a swipe.
    Vec2 p = SentenceSliderCore->AnchoredPosition();
    p.x -= step * SentenceSliderCore->Width();
    SentenceSliderCore->SetAnchoredPosition(p);
    // Without this, a finger already down would make the page-wide jump count as a drag.
    CorePosX = p.x;
}

void SentenceSlider::Update() {
    const float x = SentenceSliderCore->AnchoredPosition().x;
    if (TheEngine().Input().TouchCount() == 0) {
        isTouch = false;
        CorePosX = x;
        if (SentenceSliderShell->Shown()) SentenceSliderShell->Hide();
        return;
    }
    isTouch = true;
    const float d = CorePosX - x;
    // From CorePosX 0, x = -80 gives d = 80: pivot 2.5 becomes 1.5 and page 0 becomes 1.
    // LateUpdate then adds a page width to x, which would read as a drag the other way if the
    // shell did not block it.
    if (d > TurnDistance && CorePivotX > -1 && !SentenceSliderShell->Shown()) {
        SetPivotX(CorePivotX - 1);
        SentenceSliderShell->Show();
        NowPage += 1;
    }
    if (d < -TurnDistance && CorePivotX < 2 && !SentenceSliderShell->Shown()) {
        SetPivotX(CorePivotX + 1);
        SentenceSliderShell->Show();
        NowPage -= 1;
    }
}

// ---- SentenceSliderDrag

void SentenceSliderDrag::Start() {
    Owner().SetDragTarget(this);
    lastPivotX_ = SentenceSliderCore->Pivot().x;
}

void SentenceSliderDrag::OnDrag(DragPhase phase, Vec2 delta) {
    if (phase != DragPhase::Move) return;
    Vec2 p = SentenceSliderCore->AnchoredPosition();
    p.x += delta.x;
    SentenceSliderCore->SetAnchoredPosition(p);
}

void SentenceSliderDrag::Update() {
    if (TheEngine().Input().TouchCount() > 0) return;
    Vec2 p = SentenceSliderCore->AnchoredPosition();
    if (p.x == 0) return;
    const Vec2 next = SlideStep(p, {0, p.y}, Speed * TheEngine().Clock().FrameTime());
    // Landing on exactly 0 within one unit lets the test above end the glide.
    SentenceSliderCore->SetAnchoredPosition(std::fabs(next.x) < 1 ? Vec2{0, p.y} : next);
}

void SentenceSliderDrag::LateUpdate() {
    const float pivotX = SentenceSliderCore->Pivot().x;
    if (pivotX != lastPivotX_ && TheEngine().Input().TouchCount() > 0) {
        // The core moved by (pivot change) page widths; the drag offset takes it back.
        Vec2 p = SentenceSliderCore->AnchoredPosition();
        p.x -= (pivotX - lastPivotX_) * SentenceSliderCore->Width();
        SentenceSliderCore->SetAnchoredPosition(p);
    }
    // Kept up to date without a finger too, so a reset or key turn is not offset at the next
    // touch.
    lastPivotX_ = pivotX;
}

}  // namespace quillora
