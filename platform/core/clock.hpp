#pragma once

#include <cstdint>

namespace quillora {

// Frame time and seconds since start. In headless runs the clock is virtual: it advances by
// exactly the frame time the driver asks for.
class FrameClock {
public:
    void Advance(float frameSeconds) {
        frameTime_ = frameSeconds;
        time_ += frameSeconds;
        ++frame_;
    }
    float FrameTime() const { return frameTime_; }
    double Time() const { return time_; }
    std::int64_t Frame() const { return frame_; }

private:
    float frameTime_ = 0;
    double time_ = 0;
    std::int64_t frame_ = 0;
};

}  // namespace quillora
