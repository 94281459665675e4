#include "platform/core/task.hpp"

#include <exception>
#include <string>

#include "platform/core/clock.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void TaskPromiseBase::unhandled_exception() {
    // A fault inside a task ends that task only; the frame loop goes on.
    std::string what = "task failed";
    try {
        throw;
    } catch (const std::exception& e) {
        what = std::string("task failed: ") + e.what();
    } catch (...) {}
    if (Component* owner = Owner(); owner != nullptr) owner->TheEngine().Log().Write(what);
}

void WaitClockOr(TaskPromiseBase& promise, std::coroutine_handle<> self, double seconds,
                 std::function<bool()> early) {
    const FrameClock* clock = &promise.Clock();
    // A little slack so that 90 frames of 1/30 s count as 3 seconds despite rounding.
    const double until = clock->Time() + seconds - 1e-6;
    promise.WaitUntil(self, until, [clock, until, early = std::move(early)] {
        return (early && early()) || clock->Time() >= until;
    });
}

void WaitSeconds::Arm(TaskPromiseBase& promise, std::coroutine_handle<> self) const {
    WaitClockOr(promise, self, seconds, nullptr);
}

void NextFrame::Arm(TaskPromiseBase& promise, std::coroutine_handle<> self) {
    const FrameClock* clock = &promise.Clock();
    const auto frame = clock->Frame();
    promise.WaitFor(self, [clock, frame] { return clock->Frame() > frame; });
}

}  // namespace quillora
