#include "platform/core/component.hpp"

#include <algorithm>
#include <limits>

#include "platform/core/element.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

Component::~Component() { StopAllTasks(); }

Engine& Component::TheEngine() const { return element_->TheEngine(); }

void Component::StartTask(Task task) {
    auto handle = task.Release();
    if (!handle) return;
    handle.promise().Bind(&TheEngine().Clock(), this);
    tasks_.push_back(handle);
    // The first step runs now, inside the caller, like any other call.
    handle.resume();
}

void Component::StopAllTasks() {
    for (auto h : tasks_) h.destroy();
    tasks_.clear();
}

std::size_t Component::RunningTasks() const {
    std::size_t n = 0;
    for (auto h : tasks_) n += h.done() ? 0 : 1;
    return n;
}

double Component::SecondsUntilTaskWake(double now) const {
    double earliest = std::numeric_limits<double>::infinity();
    for (auto h : tasks_) {
        if (h.done()) continue;
        const TaskPromise& promise = h.promise();
        if (promise.Ready() || !promise.WakeTime()) return 0;
        earliest = std::min(earliest, *promise.WakeTime() - now);
    }
    return earliest;
}

void Component::ResumeReadyTasks() {
    // By index: a resumed task may start further tasks on this component.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count && i < tasks_.size(); ++i) {
        if (removed_) return;
        auto h = tasks_[i];
        if (h.done() || !h.promise().Ready()) continue;
        h.promise().ClearWait();
        h.resume();
    }
}

void Component::DestroyFinishedTasks() {
    std::size_t kept = 0;
    // By index: a destroyed task's locals may start another task here, which grows the list.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {  // NOLINT(modernize-loop-convert)
        if (tasks_[i].done()) {
            tasks_[i].destroy();
        } else {
            tasks_[kept++] = tasks_[i];
        }
    }
    tasks_.resize(kept);
}

}  // namespace quillora
