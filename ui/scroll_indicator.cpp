/*
 * Sizes and moves its owner's image as a scroll thumb, from the heights of window and content and
 * the content's scroll position.
 */
#include "ui/scroll_indicator.hpp"

#include <algorithm>

#include "platform/core/element.hpp"

namespace quillora {

void ScrollIndicator::LateUpdate() {
    Image* thumb = Owner().GetImage();
    if (thumb == nullptr) return;
    const float window = Window->Height() - 2 * Margin;
    const float overflow = Content->Height() - Window->Height();
    // Also keeps the divisions below away from zero.
    if (overflow <= 1 || window <= 0) {
        thumb->color.a = 0;
        return;
    }
    thumb->color.a = 255;
    // The thumb's share of the track is the window's share of the content.
    const float height = std::max(48.0f, window * Window->Height() / Content->Height());
    const float fraction = std::clamp(Content->AnchoredPosition().y / overflow, 0.0f, 1.0f);
    Owner().SetHeight(height);
    // Window 600, content 1200, margin 16: the track is 568 and the thumb 284; scrolled by 300 of
    // 600, it sits at -(16 + 142) = -158.
    Owner().SetAnchoredPosition({Owner().AnchoredPosition().x, -(Margin + fraction * (window - height))});
}

}  // namespace quillora
