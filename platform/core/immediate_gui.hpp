#pragma once

#include <string>
#include <vector>

#include "platform/core/geometry.hpp"

namespace quillora {

// Controls drawn by code on every frame instead of living in the element tree: debug panels.
// Each OnGUI pass lays them out anew, in screen pixels from the top-left corner. They lie over
// the whole screen: a tap inside a control of the last pass goes to it and to nothing beneath,
// and the control reports it pressed when it is laid out in the next pass.
class ImmediateGui {
public:
    struct Control {
        Rect pixels;  // x and y of the top-left corner, width, height
        std::string caption;
    };

    // A button; true in the pass after a tap landed on it.
    bool Button(Rect pixels, std::string caption);

    // The controls of the last finished pass, in drawing order (the renderer draws them).
    const std::vector<Control>& Controls() const { return shown_; }

    // For the engine. A tap at `pixel`: the control of the last pass that takes it (the one
    // drawn last, on top), or null.
    const Control* TakeTap(Vec2 pixel);
    void BeginPass();
    void EndPass();

private:
    std::vector<Control> shown_;
    std::vector<Control> drawing_;
    // Taps for the coming pass, each with the index of the control it landed on.
    std::vector<std::size_t> presses_;
};

}  // namespace quillora
