#include "platform/core/task.hpp"

#include <exception>
#include <string>

#include "platform/core/clock.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

void TaskPromise::unhandled_exception() {
    // A fault inside a task ends that task only; the frame loop goes on.
    std::string what = "task failed";
    try {
        throw;
    } catch (const std::exception& e) {
        what = std::string("task failed: ") + e.what();
    } catch (...) {}
    if (owner_ != nullptr) owner_->TheEngine().Log().Write(what);
}

void WaitSeconds::await_suspend(std::coroutine_handle<TaskPromise> h) {
    const FrameClock* clock = &h.promise().Clock();
    // A little slack so that 90 frames of 1/30 s count as 3 seconds despite rounding.
    const double until = clock->Time() + seconds - 1e-6;
    h.promise().WaitUntil(until, [clock, until] { return clock->Time() >= until; });
}

void NextFrame::await_suspend(std::coroutine_handle<TaskPromise> h) {
    const FrameClock* clock = &h.promise().Clock();
    const auto frame = clock->Frame();
    h.promise().WaitFor([clock, frame] { return clock->Frame() > frame; });
}

}  // namespace quillora
