#pragma once

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>

namespace quillora {

class FrameClock;
class Component;

// A C++20 coroutine owned by the component that started it (Component::StartTask). The engine
// resumes it on the main thread, in the frame step after input, once its wait is over.
// Destroying the owning component destroys the coroutine frame, so a task never resumes into
// a dead component. Coroutine parameters are taken by value, never by reference.
class TaskPromise;

class [[nodiscard]] Task {
public:
    using promise_type = TaskPromise;

    explicit Task(std::coroutine_handle<TaskPromise> handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    std::coroutine_handle<TaskPromise> Release() { return std::exchange(handle_, {}); }

private:
    std::coroutine_handle<TaskPromise> handle_;
};

class TaskPromise {
public:
    Task get_return_object() { return Task{std::coroutine_handle<TaskPromise>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    // The general completion protocol: an awaitable that suspends tells the promise when the
    // task may go on. The predicate is checked once per frame, after HTTP has been polled.
    void WaitFor(std::function<bool()> ready) {
        ready_ = std::move(ready);
        wakeTime_.reset();
    }
    // A wait that ends at a known clock time, so an idle app may sleep until then.
    void WaitUntil(double clockTime, std::function<bool()> ready) {
        ready_ = std::move(ready);
        wakeTime_ = clockTime;
    }
    bool Ready() const { return !ready_ || ready_(); }
    void ClearWait() {
        ready_ = nullptr;
        wakeTime_.reset();
    }
    // The clock time the wait ends at; none when only a frame can tell (a reply, a next frame).
    const std::optional<double>& WakeTime() const { return wakeTime_; }

    const FrameClock& Clock() const { return *clock_; }
    void Bind(const FrameClock* clock, Component* owner) {
        clock_ = clock;
        owner_ = owner;
    }
    Component* Owner() const { return owner_; }

private:
    std::function<bool()> ready_;
    std::optional<double> wakeTime_;
    const FrameClock* clock_ = nullptr;
    Component* owner_ = nullptr;
};

// Resumes in the first frame whose clock has reached the start time plus `seconds`.
struct WaitSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return seconds <= 0; }
    void await_suspend(std::coroutine_handle<TaskPromise> h);
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<TaskPromise> h);
    void await_resume() const noexcept {}
};

// Resumes once `done` answers true (checked once a frame). Make it a named local and await
// that: g++ 12 destroys a lambda that is a temporary of a co_await expression twice, so
// `co_await Completion{[f] {...}}` corrupts memory while `Completion c{...}; co_await c;` is fine.
class Completion {
public:
    explicit Completion(std::function<bool()> isDone) : done(std::move(isDone)) {}
    std::function<bool()> done;
    bool await_ready() const { return done(); }
    void await_suspend(std::coroutine_handle<TaskPromise> h) { h.promise().WaitFor(done); }
    void await_resume() const noexcept {}
};

}  // namespace quillora
