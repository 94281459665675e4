#pragma once

// Work too long for a frame's share (reading a reply of megabytes into records, decoding a
// picture) goes to a worker thread while the frames go on; the task that waits for it resumes
// in the first frame after the work is done:
//
//     LessonDetail detail = co_await OffFrame(engine.Worker(), std::function<LessonDetail()>(
//         [text = std::move(text)] { return ReadModule(text); }));
//
// The work gets everything it needs by value and touches nothing of the frame loop (no element,
// no component, not the engine's log): it runs beside it. A task cancelled or destroyed while
// its work runs does not wait for it; the work finishes on its own and its result is dropped.
// Without a worker (the tests' engines, unless they give one) the work runs at once, inside
// the task, as a plain call would.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/core/task.hpp"

namespace quillora {

// One thread that runs posted jobs in order. It is started by the first job after it was idle
// and ends when no job is left, so an app with nothing to do holds no thread for it.
class FrameWorker {
public:
    FrameWorker() = default;
    // Waits for the job under way; jobs not begun are dropped (the tasks that wanted them are
    // gone with the engine, which goes first).
    ~FrameWorker();
    FrameWorker(const FrameWorker&) = delete;
    FrameWorker& operator=(const FrameWorker&) = delete;

    void Post(std::function<void()> job);
    // Jobs posted and not yet finished (work in flight, for "until idle").
    std::size_t Pending() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::size_t pending_ = 0;
    bool running_ = false;
    std::thread thread_;
};

namespace off_frame_detail {
template <class T>
struct Result {
    std::optional<T> value;
    std::atomic<bool> done{false};
};
}  // namespace off_frame_detail

// `work()` on `worker` (null: at once, here). A work that throws hands back a value-initialised T.
template <class T>
Task<T> OffFrame(FrameWorker* worker, std::function<T()> work) {
    if (worker == nullptr) co_return work();
    auto result = std::make_shared<off_frame_detail::Result<T>>();
    worker->Post([result, work = std::move(work)] {
        try {
            result->value.emplace(work());
        } catch (...) {
            result->value.reset();
        }
        result->done.store(true, std::memory_order_release);
    });
    Completion finished{[result] { return result->done.load(std::memory_order_acquire); }};
    co_await finished;
    if (!result->value) co_return T{};
    co_return std::move(*result->value);
}

}  // namespace quillora
