#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clone_map.hpp"
#include "platform/core/geometry.hpp"
#include "platform/core/link.hpp"
#include "platform/core/task.hpp"

namespace quillora {

class Element;
class Engine;

enum class DragPhase { Begin, Move, End };

// Base of every screen class. The engine calls Start once before the first Update, Update and
// LateUpdate only while the element and all its ancestors are shown. Removing a component
// takes effect at once; the object is destroyed at the end of the frame.
class Component {
public:
    Component() = default;
    // A copy (made when its element is cloned) starts afresh: not started, no tasks. Its links
    // are the original's, at the same places in the copy.
    Component(const Component& other) : element_(other.element_), links_(other.links_) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    // Operations the host invokes by name (only the names the app accepts reach here).
    virtual bool OnHostMessage(std::string_view /*method*/, const std::optional<std::string>& /*arg*/) {
        return false;
    }
    virtual void OnDrag(DragPhase /*phase*/, Vec2 /*delta*/) {}

    virtual std::unique_ptr<Component> Clone() const = 0;
    // The size of the whole object (its class's), so cloning can find references into any of
    // its interfaces.
    virtual std::size_t ObjectSize() const = 0;
    // Points every link of a copy that pointed into the cloned subtree at the copy.
    void RemapLinks(const CloneMap& map);
    // The names of the required links that are not bound (empty when the component may start).
    std::vector<std::string> UnboundLinks() const;
    virtual std::string_view TypeName() const = 0;
    // One address per component class (ComponentOf), so looking a component up by its class
    // is a pointer comparison rather than a dynamic_cast; null for other components.
    virtual const void* TypeKey() const { return nullptr; }

    Element& Owner() const { return *element_; }
    Engine& TheEngine() const;

    // Starts a task owned by this component; its first step runs at once, inside this call. The
    // id cancels it (CancelTask); ids are never reused.
    using TaskId = std::uint64_t;
    TaskId StartTask(Task<> task);
    // Destroys the task with everything it awaits (a request it waits for stops); an id of a
    // task that has ended does nothing.
    void CancelTask(TaskId id);
    bool TaskRunning(TaskId id) const;
    void StopAllTasks();
    std::size_t RunningTasks() const;
    // Clock seconds from `now` until one of its tasks can go on: 0 when one is ready or waits on
    // something only a frame can see (a reply, the next frame), infinity without tasks.
    double SecondsUntilTaskWake(double now) const;

    bool Started() const { return started_; }
    bool Removed() const { return removed_; }

private:
    friend class Element;
    friend class Engine;
    friend class LinkBase;
    void RegisterLink(const LinkBase& link);
    LinkBase& LinkAt(std::ptrdiff_t offset) const;
    void ResumeReadyTasks();
    void DestroyFinishedTasks();
    bool HasTasks() const { return !tasks_.empty(); }

    Element* element_ = nullptr;
    bool started_ = false;
    bool removed_ = false;
    struct RunningTask {
        std::coroutine_handle<TaskPromise<void>> handle;
        TaskId id;
    };
    std::vector<RunningTask> tasks_;
    TaskId nextTaskId_ = 1;
    // Where the links sit in the object, from the component's own address.
    std::vector<std::ptrdiff_t> links_;
};

// Gives a component its Clone and its type name.
template <class Derived>
class ComponentOf : public Component {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::size_t ObjectSize() const override { return sizeof(Derived); }
    std::string_view TypeName() const override { return Derived::ComponentName; }
    static const void* Key() {
        static const char key = 0;
        return &key;
    }
    const void* TypeKey() const override { return Key(); }
};

}  // namespace quillora
