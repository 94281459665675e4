#include "platform/core/immediate_gui.hpp"

#include <algorithm>

namespace quillora {

namespace {
bool Inside(const Rect& r, Vec2 p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }
}  // namespace

bool ImmediateGui::Button(Rect pixels, std::string caption) {
    // Controls are matched by their place in the pass: the same code lays them out in the
    // same order every frame.
    const std::size_t index = drawing_.size();
    drawing_.push_back({pixels, std::move(caption)});
    const auto press = std::find(presses_.begin(), presses_.end(), index);
    if (press == presses_.end()) return false;
    presses_.erase(press);
    return true;
}

const ImmediateGui::Control* ImmediateGui::TakeTap(Vec2 pixel) {
    for (std::size_t i = shown_.size(); i-- > 0;) {
        if (!Inside(shown_[i].pixels, pixel)) continue;
        presses_.push_back(i);
        return &shown_[i];
    }
    return nullptr;
}

void ImmediateGui::BeginPass() { drawing_.clear(); }

void ImmediateGui::EndPass() {
    shown_ = std::move(drawing_);
    drawing_.clear();
    // A press whose control was not laid out again is dropped.
    presses_.clear();
}

}  // namespace quillora
