/*
 * Shows and hides the screen's covers through one shared setter and sizes the two button covers at
 * start.
 */
#include "daily/speak_ui_mask.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

void SpeakUIMask::Remap(const CloneMap& map) {
    SentenseMask = map(SentenseMask);
    SoundbtnMask = map(SoundbtnMask);
    RecordbtnMask = map(RecordbtnMask);
    CalendarMask = map(CalendarMask);
    CalendarAniMask = map(CalendarAniMask);
}

void SpeakUIMask::Start() {
    // The same size that EveryDaySpeakSound gives its button, so the two must change together.
    const Vec2 button{TheEngine().LayoutWidth() * 0.5f, 112};
    if (SoundbtnMask != nullptr) SoundbtnMask->SetSizeDelta(button);
    if (RecordbtnMask != nullptr) RecordbtnMask->SetSizeDelta(button);
}

// A cover that was not assigned is skipped.
void SpeakUIMask::Set(Element* mask, bool shown) {
    if (mask != nullptr) mask->SetShown(shown);
}

}  // namespace quillora
