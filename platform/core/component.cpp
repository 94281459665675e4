#include "platform/core/component.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/element.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

LinkBase::LinkBase(Component* owner, const char* name, bool required) : name_(name), required_(required) {
    owner->RegisterLink(*this);
}

void LinkBase::Unbound() const {
    std::fprintf(stderr, "wiring: the link %s is used before the scene bound it\n", name_);
    std::abort();
}

void Component::RegisterLink(const LinkBase& link) {
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(&link) - reinterpret_cast<const char*>(this);
    // A component whose own copy constructor makes some links afresh registers them again.
    if (std::find(links_.begin(), links_.end(), offset) == links_.end()) links_.push_back(offset);
}

LinkBase& Component::LinkAt(std::ptrdiff_t offset) const {
    // The offset was taken from a link of this very object (or of the original it was copied
    // from, which has the same layout).
    return *reinterpret_cast<LinkBase*>(const_cast<char*>(reinterpret_cast<const char*>(this)) + offset);
}

void Component::RemapLinks(const CloneMap& map) {
    for (const std::ptrdiff_t offset : links_) LinkAt(offset).RemapLink(map);
}

std::vector<std::string> Component::UnboundLinks() const {
    std::vector<std::string> unbound;
    for (const std::ptrdiff_t offset : links_) {
        const LinkBase& link = LinkAt(offset);
        if (link.Required() && !link.Bound()) unbound.emplace_back(link.Name());
    }
    return unbound;
}

Component::~Component() { StopAllTasks(); }

Engine& Component::TheEngine() const { return element_->TheEngine(); }

Component::TaskId Component::StartTask(Task<> task) {
    auto handle = task.Release();
    if (!handle) return 0;
    handle.promise().Bind(&TheEngine().Clock(), this);
    const TaskId id = nextTaskId_++;
    tasks_.push_back({handle, id});
    // The first step runs now, inside the caller, like any other call.
    handle.resume();
    return id;
}

void Component::CancelTask(TaskId id) {
    for (auto& t : tasks_) {
        if (t.id != id || !t.handle) continue;
        // Taken out of the list first: the destroyed task's locals may start or cancel others.
        auto handle = std::exchange(t.handle, {});
        handle.destroy();
        return;
    }
}

bool Component::TaskRunning(TaskId id) const {
    return std::any_of(tasks_.begin(), tasks_.end(),
                       [id](const RunningTask& t) { return t.id == id && t.handle && !t.handle.done(); });
}

void Component::StopAllTasks() {
    // A destroyed task's locals may start another task here: destroy until none is left.
    while (!tasks_.empty()) {
        auto tasks = std::move(tasks_);
        tasks_.clear();
        for (auto& t : tasks) {
            if (t.handle) t.handle.destroy();
        }
    }
}

std::size_t Component::RunningTasks() const {
    std::size_t n = 0;
    for (const auto& t : tasks_) n += (t.handle && !t.handle.done()) ? 1 : 0;
    return n;
}

double Component::SecondsUntilTaskWake(double now) const {
    double earliest = std::numeric_limits<double>::infinity();
    for (const auto& t : tasks_) {
        if (!t.handle || t.handle.done()) continue;
        const TaskPromiseBase& promise = t.handle.promise();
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
        auto h = tasks_[i].handle;
        if (!h || h.done() || !h.promise().Ready()) continue;
        const std::coroutine_handle<> waiting = h.promise().Waiting();
        h.promise().ClearWait();
        // The innermost task of the chain waited; it goes on, and hands back to the task that
        // awaits it when it returns.
        (waiting ? waiting : std::coroutine_handle<>(h)).resume();
    }
}

void Component::DestroyFinishedTasks() {
    std::size_t kept = 0;
    // By index: a destroyed task's locals may start another task here, which grows the list.
    for (std::size_t i = 0; i < tasks_.size(); ++i) {  // NOLINT(modernize-loop-convert)
        if (!tasks_[i].handle) continue;
        if (tasks_[i].handle.done()) {
            tasks_[i].handle.destroy();
        } else {
            tasks_[kept++] = tasks_[i];
        }
    }
    tasks_.resize(kept);
}

}  // namespace quillora
