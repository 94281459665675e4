#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/core/geometry.hpp"
#include "platform/core/keys.hpp"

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
    // The mouse wheel at `point`: scrolls what a finger dragging there by `dy` would.
    struct WheelEvent {
        Vec2 point;
        float dy;
    };
    void Wheel(Vec2 point, float dy) { wheel_.push_back({point, dy}); }
    std::vector<WheelEvent> TakeWheel() {
        std::vector<WheelEvent> out;
        out.swap(wheel_);
        return out;
    }
    // Nothing queued, no finger down or resting.
    bool Quiet() const {
        if (!queue_.empty() || !wheel_.empty() || resting_ != 0) return false;
        for (const Finger& f : fingers_) {
            if (f.down) return false;
        }
        return true;
    }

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
    std::vector<WheelEvent> wheel_;
    std::vector<Finger> fingers_;
    int resting_ = 0;
    int touchCount_ = 0;
};

// Keys pressed, in order; the engine takes one per frame, so that each press finds the bindings
// the frame before it left (a second ↓ goes to the row after the one the first reached).
class KeyInput {
public:
    void Press(Key key) { queue_.push_back(key); }
    std::optional<Key> TakeNext() {
        if (queue_.empty()) return std::nullopt;
        const Key key = queue_.front();
        queue_.pop_front();
        return key;
    }
    bool Empty() const { return queue_.empty(); }

private:
    std::deque<Key> queue_;
};

}  // namespace quillora
