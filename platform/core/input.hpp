#pragma once

#include <vector>

#include "platform/core/geometry.hpp"

namespace quillora {

// Fingers on the screen. Drivers (the desktop window, the control channel, tests) queue what
// the fingers did; the engine reads it once a frame. Points are layout units, y up.
class TouchInput {
public:
    enum class Kind { Down, Move, Up };
    struct Event {
        Kind kind;
        int finger;
        Vec2 point;
    };

    void Down(int finger, Vec2 point) { queue_.push_back({Kind::Down, finger, point}); }
    void Move(int finger, Vec2 point) { queue_.push_back({Kind::Move, finger, point}); }
    void Up(int finger, Vec2 point) { queue_.push_back({Kind::Up, finger, point}); }
    // A finger that goes down and up within one frame.
    void Tap(Vec2 point) {
        Down(0, point);
        Up(0, point);
    }
    // Fingers that rest on the screen without doing anything, until changed.
    void SetRestingFingers(int count) { resting_ = count; }

    // The number of touches in the current frame.
    int TouchCount() const { return touchCount_; }

    std::vector<Event> TakeEvents() {
        std::vector<Event> out;
        out.swap(queue_);
        return out;
    }
    void SetTouchCount(int count) { touchCount_ = count; }
    int RestingFingers() const { return resting_; }

    // Per-finger state kept by the engine between frames.
    struct Finger {
        bool down = false;
        Vec2 start{};
        Vec2 last{};
        bool dragging = false;
    };
    std::vector<Finger>& Fingers() { return fingers_; }

private:
    std::vector<Event> queue_;
    std::vector<Finger> fingers_;
    int resting_ = 0;
    int touchCount_ = 0;
};

}  // namespace quillora
