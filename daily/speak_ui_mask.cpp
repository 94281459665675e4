/*
 * Sizes both button masks to half the layout width by 112, matching the size EveryDaySpeakSound
 * gives its button.
 */
#include "daily/speak_ui_mask.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

void SpeakUIMask::Start() {
    const Vec2 button{TheEngine().LayoutWidth() * 0.5f, 112};
    SoundbtnMask->SetSizeDelta(button);
    RecordbtnMask->SetSizeDelta(button);
}

}  // namespace quillora
