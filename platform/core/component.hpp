#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/clone_map.hpp"
#include "platform/core/geometry.hpp"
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
    // A copy (made when its element is cloned) starts afresh: not started, no tasks.
    Component(const Component& other) : element_(other.element_) {}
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
    // Lists every element/component reference the component holds, for cloning.
    virtual void Remap(const CloneMap& /*map*/) {}
    virtual std::string_view TypeName() const = 0;
    // One address per component class (ComponentOf), so looking a component up by its class
    // is a pointer comparison rather than a dynamic_cast; null for other components.
    virtual const void* TypeKey() const { return nullptr; }

    Element& Owner() const { return *element_; }
    Engine& TheEngine() const;

    // Starts a task owned by this component; its first step runs at once, inside this call.
    void StartTask(Task task);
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
    void ResumeReadyTasks();
    void DestroyFinishedTasks();
    bool HasTasks() const { return !tasks_.empty(); }

    Element* element_ = nullptr;
    bool started_ = false;
    bool removed_ = false;
    std::vector<std::coroutine_handle<TaskPromise>> tasks_;
};

// Gives a component its Clone and its type name.
template <class Derived>
class ComponentOf : public Component {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    std::string_view TypeName() const override { return Derived::ComponentName; }
    static const void* Key() {
        static const char key = 0;
        return &key;
    }
    const void* TypeKey() const override { return Key(); }
};

}  // namespace quillora
