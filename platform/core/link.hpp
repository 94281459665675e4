#pragma once

// How components refer to the elements and components of their scene, and tell each other
// what happened.
//
// A component declares each reference as a link member that names itself:
//
//     Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};          // must be bound before the first frame
//     OptionalRef<Element> StepHint{this, "StepHint"}; // may stay unbound
//     Signal<int> RowChosen{this, "RowChosen"};        // connected by the scene
//
// Declaring a link registers it with its component, so the component's links are one list
// that nobody writes by hand: cloning an element remaps every link of every copied component
// to the copy (a link to something outside the cloned subtree keeps pointing there), and the
// engine refuses to start a component whose required links are unbound, naming the component,
// its element and the link (a builder that forgets one fails at once, not as a dead control).

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clone_map.hpp"

namespace quillora {

class Component;

class LinkBase {
public:
    // A copy belongs to the copy of the component: the component's list of links is copied
    // with it, so the copy does not register again.
    LinkBase(const LinkBase&) = default;
    LinkBase& operator=(const LinkBase&) = delete;
    virtual ~LinkBase() = default;

    const char* Name() const { return name_; }
    bool Required() const { return required_; }
    virtual bool Bound() const = 0;
    virtual void RemapLink(const CloneMap& map) = 0;

protected:
    LinkBase(Component* owner, const char* name, bool required);
    // Stops at once, naming the link, when a required link is used unbound: never a null
    // dereference.
    [[noreturn]] void Unbound() const;

private:
    const char* name_;
    bool required_;
};

// A reference the scene must bind before the component's first frame.
template <class T>
class Ref final : public LinkBase {
public:
    Ref(Component* owner, const char* name) : LinkBase(owner, name, true) {}
    Ref(const Ref&) = default;

    Ref& operator=(T& target) {
        target_ = &target;
        return *this;
    }
    void Bind(T& target) { target_ = &target; }

    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }
    // The target, or null while unbound (only a builder or a check asks).
    T* get() const { return target_; }

    bool Bound() const override { return target_ != nullptr; }
    void RemapLink(const CloneMap& map) override { target_ = map(target_); }

private:
    T* Checked() const {
        if (target_ == nullptr) Unbound();
        return target_;
    }
    T* target_ = nullptr;
};

// A reference that may be unbound: a part of the screen that a scene may leave out, or state
// that points at an element of the scene (the current row) and is remapped like the rest.
template <class T>
class OptionalRef final : public LinkBase {
public:
    OptionalRef(Component* owner, const char* name) : LinkBase(owner, name, false) {}
    OptionalRef(const OptionalRef&) = default;

    OptionalRef& operator=(T* target) {
        target_ = target;
        return *this;
    }
    OptionalRef& operator=(const OptionalRef& other) {
        if (this != &other) target_ = other.target_;
        return *this;
    }
    operator T*() const { return target_; }  // NOLINT(google-explicit-constructor)
    T* operator->() const { return target_; }
    T* get() const { return target_; }

    bool Bound() const override { return target_ != nullptr; }
    void RemapLink(const CloneMap& map) override { target_ = map(target_); }

private:
    T* target_ = nullptr;
};

// A list of references (the pages of a slider, the buttons of a grid), remapped as a whole.
template <class T>
class RefList final : public LinkBase {
public:
    RefList(Component* owner, const char* name) : LinkBase(owner, name, false) {}
    RefList(const RefList&) = default;

    void Add(T& target) { targets_.push_back(&target); }
    void Clear() { targets_.clear(); }
    std::size_t size() const { return targets_.size(); }
    bool empty() const { return targets_.empty(); }
    T& operator[](std::size_t i) const { return *targets_[i]; }
    // Null past the end.
    T* At(std::size_t i) const { return i < targets_.size() ? targets_[i] : nullptr; }
    auto begin() const { return targets_.begin(); }
    auto end() const { return targets_.end(); }

    bool Bound() const override { return !targets_.empty(); }
    void RemapLink(const CloneMap& map) override {
        for (T*& t : targets_) t = map(t);
    }

private:
    std::vector<T*> targets_;
};

// Whether a signal with no listener is a wiring fault (a control that would do nothing).
enum class Wiring { Optional, Required };

// Something a component tells whoever the scene connected: a target (a component or an
// element of the scene) with one of its member functions, or with a callable that receives
// the target. Targets are remapped when the component is cloned.
template <class... Args>
class Signal final : public LinkBase {
public:
    Signal(Component* owner, const char* name, Wiring need = Wiring::Optional)
        : LinkBase(owner, name, need == Wiring::Required) {}
    Signal(const Signal&) = default;

    template <class C>
    void Connect(C& target, void (C::*method)(Args...)) {
        slots_.push_back({&target, [method](void* t, Args... args) {
                              (static_cast<C*>(t)->*method)(std::forward<Args>(args)...);
                          }});
    }
    template <class C, class F>
    void Connect(C& target, F callable) {
        slots_.push_back({&target, [f = std::move(callable)](void* t, Args... args) {
                              f(*static_cast<C*>(t), std::forward<Args>(args)...);
                          }});
    }

    // Calls every listener in the order connected. A listener may connect more; they hear the
    // next emission.
    void Emit(Args... args) const {
        const std::size_t count = slots_.size();
        for (std::size_t i = 0; i < count; ++i) slots_[i].invoke(slots_[i].target, args...);
    }
    bool Connected() const { return !slots_.empty(); }

    bool Bound() const override { return !slots_.empty(); }
    void RemapLink(const CloneMap& map) override {
        for (Slot& s : slots_) s.target = map(s.target);
    }

private:
    struct Slot {
        void* target;
        std::function<void(void*, Args...)> invoke;
    };
    std::vector<Slot> slots_;
};

}  // namespace quillora
