/*
 * Loops an image through a list of pictures as frame time adds up.
 */
#include "scenes/picture_cycle.hpp"

#include <cmath>

#include "platform/core/engine.hpp"

namespace quillora {

void PictureCycle::Update() {
    if (Pictures.empty()) return;
    elapsed_ += TheEngine().Clock().FrameTime();
    // At 0.35 s and three pictures, 1.2 s gives 3, wrapped to index 0.
    const auto index = static_cast<std::size_t>(std::floor(elapsed_ / SecondsPerPicture)) % Pictures.size();
    Element& target = Target != nullptr ? *Target : Owner();
    if (Image* img = target.GetImage()) img->picture = Pictures[index];
}

}  // namespace quillora
