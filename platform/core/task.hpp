#pragma once

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>

namespace quillora {

class FrameClock;
class Component;

// A C++20 coroutine run on the main thread. A task started on a component
// (Component::StartTask) is owned by it: destroying the component, or cancelling the task,
// destroys the coroutine frame and with it every task it is awaiting and every request those
// are waiting for, so a task never resumes into a dead component and a cancelled download does
// not go on. A task may await another (`T value = co_await Child();`): the child runs at once,
// inside the awaiting task, and hands its value back when it returns. The engine resumes the
// innermost awaiting task once its wait is over, in the frame step after input. Coroutine
// parameters are taken by value, never by reference.
template <class T = void>
class Task;

// What every task's promise shares: the wait of the chain of tasks it belongs to. Only the
// chain's first task (the root, the one a component owns) holds the wait; a nested task that
// suspends sets it on the root, naming itself as the coroutine to resume.
class TaskPromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception();

    // The general completion protocol: an awaitable that suspends tells the promise when the
    // task may go on. The predicate is checked once per frame, after HTTP has been polled.
    template <class P>
    void WaitFor(std::coroutine_handle<P> self, std::function<bool()> ready) {
        root_->ready_ = std::move(ready);
        root_->wakeTime_.reset();
        root_->resumeHere_ = self;
    }
    // A wait that ends at a known clock time, so an idle app may sleep until then.
    template <class P>
    void WaitUntil(std::coroutine_handle<P> self, double clockTime, std::function<bool()> ready) {
        root_->ready_ = std::move(ready);
        root_->wakeTime_ = clockTime;
        root_->resumeHere_ = self;
    }
    bool Ready() const { return !root_->ready_ || root_->ready_(); }
    void ClearWait() {
        root_->ready_ = nullptr;
        root_->wakeTime_.reset();
    }
    // The clock time the wait ends at; none when only a frame can tell (a reply, a next frame).
    const std::optional<double>& WakeTime() const { return root_->wakeTime_; }
    // The coroutine of the chain that waits: the root itself or a task it awaits.
    std::coroutine_handle<> Waiting() const { return root_->resumeHere_; }

    const FrameClock& Clock() const { return *root_->clock_; }
    void Bind(const FrameClock* clock, Component* owner) {
        clock_ = clock;
        owner_ = owner;
    }
    Component* Owner() const { return root_->owner_; }

    // Called when this task is awaited by another: it joins that task's chain.
    void JoinChain(TaskPromiseBase& awaiting, std::coroutine_handle<> continuation) {
        root_ = awaiting.root_;
        continuation_ = continuation;
    }

    // Hands control back to the awaiting task when this one returns; a root stays suspended at
    // its end, where its owner sees it done and destroys it.
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            const std::coroutine_handle<> next = h.promise().continuation_;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

private:
    TaskPromiseBase* root_ = this;
    std::coroutine_handle<> continuation_;
    std::coroutine_handle<> resumeHere_;
    std::function<bool()> ready_;
    std::optional<double> wakeTime_;
    const FrameClock* clock_ = nullptr;
    Component* owner_ = nullptr;
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    // A task that ended by a fault (logged) hands back a value-initialised T.
    T TakeValue() { return value_ ? std::move(*value_) : T{}; }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object();
    void return_void() {}
    void TakeValue() {}
};

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }

    // `co_await Child()` inside another task: the child starts at once and the awaiting task
    // goes on with its value once it has returned.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
            child.promise().JoinChain(awaiting.promise(), awaiting);
            return child;
        }
        T await_resume() { return child ? child.promise().TakeValue() : T(); }
    };
    Awaiter operator co_await() && { return Awaiter{handle_}; }

private:
    Handle handle_;
};

template <class T>
Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}

inline Task<void> TaskPromise<void>::get_return_object() {
    return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}

// Resumes in the first frame whose clock has reached the start time plus `seconds`.
struct WaitSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return seconds <= 0; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Arm(h.promise(), h);
    }
    void await_resume() const noexcept {}

private:
    void Arm(TaskPromiseBase& promise, std::coroutine_handle<> self) const;
};

// The wait of WaitSeconds and WaitSecondsOr: until the clock has gone `seconds` on, or `early`
// (when given) answers true.
void WaitClockOr(TaskPromiseBase& promise, std::coroutine_handle<> self, double seconds,
                 std::function<bool()> early);

// Resumes like WaitSeconds, or in the first frame before that in which `early` answers true
// (checked once a frame). Await it as a named local, like Completion.
class WaitSecondsOr {
public:
    WaitSecondsOr(double seconds, std::function<bool()> early)
        : seconds_(seconds), early_(std::move(early)) {}
    bool await_ready() const { return seconds_ <= 0 || early_(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        WaitClockOr(h.promise(), h, seconds_, early_);
    }
    void await_resume() const noexcept {}

private:
    double seconds_;
    std::function<bool()> early_;
};

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        Arm(h.promise(), h);
    }
    void await_resume() const noexcept {}

private:
    static void Arm(TaskPromiseBase& promise, std::coroutine_handle<> self);
};

// Resumes once `done` answers true (checked once a frame). Make it a named local and await
// that: g++ 12 destroys a lambda that is a temporary of a co_await expression twice, so
// `co_await Completion{[f] {...}}` corrupts memory while `Completion c{...}; co_await c;` is fine.
class Completion {
public:
    explicit Completion(std::function<bool()> isDone) : done(std::move(isDone)) {}
    std::function<bool()> done;
    bool await_ready() const { return done(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().WaitFor(h, done);
    }
    void await_resume() const noexcept {}
};

}  // namespace quillora
