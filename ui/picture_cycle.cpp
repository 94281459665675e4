/*
 * Derives the current picture from the total time elapsed and writes it to the owner's image each
 * frame.
 */
#include "ui/picture_cycle.hpp"

#include <cmath>

#include "platform/core/engine.hpp"

namespace quillora {

void PictureCycle::Update() {
    // An empty list would make the modulo below divide by zero.
    if (Pictures.empty()) return;
    elapsed_ += TheEngine().Clock().FrameTime();
    // With three pictures at 0.3 s, 0.7 s gives index 2 and 1.0 s wraps to 0.
    const auto index = static_cast<std::size_t>(std::floor(elapsed_ / SecondsPerPicture)) % Pictures.size();
    if (Image* img = Owner().GetImage()) img->picture = Pictures[index];
}

}  // namespace quillora
