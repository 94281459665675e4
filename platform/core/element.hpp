#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/geometry.hpp"
#include "platform/core/keys.hpp"
#include "platform/core/widgets.hpp"

namespace quillora {

class Engine;
class SoundSource;

// A node of the UI tree: name, shown flag, RectTransform-style layout, ordered children,
// attached components and optional widgets. Layout space has y growing upwards; the screen
// is 1280 units high.
class Element {
public:
    Element(Engine& engine, std::string name);
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // ---- identity and visibility
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Shown() const { return shown_; }
    void SetShown(bool shown) {
        if (shown_ == shown) return;
        shown_ = shown;
        ShownChanged();
    }
    void Show() { SetShown(true); }
    void Hide() { SetShown(false); }
    // Shown together with all its ancestors.
    bool ActiveInTree() const;
    Engine& TheEngine() const { return *engine_; }

    // ---- children
    Element* Parent() const { return parent_; }
    std::size_t ChildCount() const { return children_.size(); }
    Element& Child(std::size_t index) const { return *children_.at(index); }
    Element* ChildOrNull(std::size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    Element& AddChild(std::string name);
    std::size_t IndexInParent() const;
    // Depth-first search of this subtree (this element included).
    Element* Find(std::string_view name);
    // A path of child names separated by "/", relative to this element.
    Element* FindPath(std::string_view path);
    // Copies this element with all children and components as the last child of its parent,
    // keeping the local layout values; references inside the copy point into the copy.
    Element& Clone();
    // Detaches the element now; it is destroyed at the end of the frame.
    void Destroy();

    // ---- RectTransform
    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    Vec2 Pivot() const { return pivot_; }
    Vec2 AnchoredPosition() const { return anchoredPosition_; }
    Vec2 SizeDelta() const { return sizeDelta_; }
    Vec3 LocalScale() const { return localScale_; }
    float Rotation() const { return rotation_; }
    // Setting a value that differs from the current one asks the engine for a layout pass.
    void SetAnchorMin(Vec2 v) { Assign(anchorMin_, v); }
    void SetAnchorMax(Vec2 v) { Assign(anchorMax_, v); }
    void SetAnchors(Vec2 min, Vec2 max) {
        Assign(anchorMin_, min);
        Assign(anchorMax_, max);
    }
    void SetPivot(Vec2 v) { Assign(pivot_, v); }
    void SetAnchoredPosition(Vec2 v) { Assign(anchoredPosition_, v); }
    void SetSizeDelta(Vec2 v) { Assign(sizeDelta_, v); }
    void SetLocalScale(Vec3 v) { localScale_ = v; }
    void SetRotation(float degrees) { rotation_ = degrees; }
    // Size in layout units: the anchors' share of the parent's size plus sizeDelta.
    Vec2 Size() const;
    float Width() const { return Size().x; }
    float Height() const { return Size().y; }
    // Sets sizeDelta so that the size becomes `size` along that axis.
    void SetWidth(float width);
    void SetHeight(float height);
    // The element's rectangle in its parent's space (origin at the parent's bottom-left).
    Rect RectInParent() const;
    // Local (0,0)-(w,h) of this element to screen layout space (y up), scale and rotation included.
    Affine2D LocalToScreen() const;
    // Bounding box on screen in layout units, y up.
    Rect ScreenRect() const;

    // ---- widgets
    // The label, stack and grid given out for writing may change the layout: handing one out
    // asks for a layout pass. Change them through these each time rather than through a kept
    // pointer, so the pass sees the change. Reading through a const element asks for nothing.
    Image* GetImage() { return image_ ? &*image_ : nullptr; }
    const Image* GetImage() const { return image_ ? &*image_ : nullptr; }
    Image& AddImage(std::string picture = {}, Color color = {});
    Label* GetLabel() {
        if (label_) LayoutChanged();
        return label_ ? &*label_ : nullptr;
    }
    const Label* GetLabel() const { return label_ ? &*label_ : nullptr; }
    Label& AddLabel(std::string text = {}, float fontSize = 32, Color color = {0, 0, 0, 255});
    RawImage* GetRawImage() { return rawImage_ ? &*rawImage_ : nullptr; }
    const RawImage* GetRawImage() const { return rawImage_ ? &*rawImage_ : nullptr; }
    RawImage& AddRawImage();
    ScrollBar* GetScrollBar() { return scrollBar_ ? &*scrollBar_ : nullptr; }
    const ScrollBar* GetScrollBar() const { return scrollBar_ ? &*scrollBar_ : nullptr; }
    ScrollBar& AddScrollBar();
    GridLayout* GetGridLayout() {
        if (grid_) LayoutChanged();
        return grid_ ? &*grid_ : nullptr;
    }
    const GridLayout* GetGridLayout() const { return grid_ ? &*grid_ : nullptr; }
    GridLayout& AddGridLayout();
    VerticalStack* GetVerticalStack() {
        if (stack_) LayoutChanged();
        return stack_ ? &*stack_ : nullptr;
    }
    const VerticalStack* GetVerticalStack() const { return stack_ ? &*stack_ : nullptr; }
    VerticalStack& AddVerticalStack();
    const std::shared_ptr<SoundSource>& Sound() const { return sound_; }
    void SetSound(std::shared_ptr<SoundSource> source) { sound_ = std::move(source); }
    // Adds the element's own sound source (made by the engine's audio back end).
    SoundSource& AddSoundSource();
    TapHandler* GetTap() { return tap_ ? &*tap_ : nullptr; }
    // Elements that take taps: those with a tap handler, and blockers such as masks.
    bool RaycastTarget() const { return raycastTarget_ || tap_.has_value(); }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }
    // Children are drawn and hit only inside this element's rectangle (scroll windows).
    bool ClipsChildren() const { return clipsChildren_; }
    void SetClipsChildren(bool on) { clipsChildren_ = on; }
    // Drags that start on this element or below go to this component (scroll views).
    Component* DragTarget() const { return dragTarget_; }
    void SetDragTarget(Component* target) { dragTarget_ = target; }

    // Sets the control's tap handler (replacing any); AlsoOnTap adds one that runs after it,
    // as a control of the scene may call several operations.
    template <class C, class... Arg>
    void OnTap(C& target, Arg&&... args) {
        tap_ = MakeTap(target, std::forward<Arg>(args)...);
        moreTaps_.clear();
    }
    template <class C, class... Arg>
    void AlsoOnTap(C& target, Arg&&... args) {
        if (!tap_) {
            tap_ = MakeTap(target, std::forward<Arg>(args)...);
        } else {
            moreTaps_.push_back(MakeTap(target, std::forward<Arg>(args)...));
        }
    }
    void ClearTap() {
        tap_.reset();
        moreTaps_.clear();
    }
    // Runs the tap handler, if any; true when one ran.
    bool InvokeTap();
    // A key bound to a control taps it: of the shown controls bound to the pressed key, the
    // topmost one a finger could reach takes it (Engine::PressKey).
    void BindKey(Key key, bool bound = true) { SetKeyBit(keys_, key, bound); }
    bool BoundToKey(Key key) const { return (keys_ >> static_cast<unsigned>(key) & 1u) != 0; }
    // Bound as a last resort: the control takes the key only when no control bound to it the
    // ordinary way does (the system menu's Esc gives way to the close control of what is open).
    void BindKeyAsLastResort(Key key, bool bound = true) { SetKeyBit(lastResortKeys_, key, bound); }
    bool LastResortForKey(Key key) const { return (lastResortKeys_ >> static_cast<unsigned>(key) & 1u) != 0; }

    // ---- components
    template <class C, class... Args>
    C& AddComponent(Args&&... args);
    template <class C>
    C* GetComponent() const;
    // Takes effect at once for lookups; destruction follows at the end of the frame.
    void RemoveComponent(Component& component);
    template <class C>
    void RemoveComponent() {
        if (C* c = GetComponent<C>()) RemoveComponent(*c);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class Engine;
    void AttachComponent(std::unique_ptr<Component> component);
    std::unique_ptr<Element> CloneSubtree(Element* newParent, CloneMap& map) const;
    void RemapSubtree(const CloneMap& map);
    void MarkRemoved();
    // Tells the engine that the next layout pass has work to do.
    void LayoutChanged();
    // A shown flag or a parent changed: what ActiveInTree() remembered is out of date.
    void ShownChanged();
    template <class T>
    void Assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        LayoutChanged();
    }
    template <class C>
    static TapHandler MakeTap(C& target, void (C::*method)(), std::string handlerName);
    template <class C>
    static TapHandler MakeTap(C& target, void (C::*method)(Element*), Element* arg, std::string handlerName);
    template <class C>
    static TapHandler MakeTap(C& target, void (C::*method)(std::string), std::string arg,
                              std::string handlerName);

    Engine* engine_;
    std::string name_;
    bool shown_ = true;
    Element* parent_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
    std::vector<std::unique_ptr<Component>> components_;

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{};
    Vec2 sizeDelta_{100, 100};
    Vec3 localScale_{1, 1, 1};
    float rotation_ = 0;

    std::optional<Image> image_;
    std::optional<Label> label_;
    // What the layout pass last measured for the label, so an unchanged label is not measured
    // again: the inputs of the measure and its result.
    struct MeasuredLabel {
        std::string text;
        float fontSize = 0;
        float lineSpacing = 0;
        float width = 0;
        bool bold = false;
        bool wrap = false;
        float height = 0;
        const void* measurer = nullptr;
    };
    MeasuredLabel measured_;
    std::optional<RawImage> rawImage_;
    std::optional<ScrollBar> scrollBar_;
    std::optional<GridLayout> grid_;
    std::optional<VerticalStack> stack_;
    std::shared_ptr<SoundSource> sound_;
    std::optional<TapHandler> tap_;
    std::vector<TapHandler> moreTaps_;
    bool raycastTarget_ = false;
    bool clipsChildren_ = false;
    Component* dragTarget_ = nullptr;
    static void SetKeyBit(std::uint16_t& keys, Key key, bool bound) {
        const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(key));
        keys = static_cast<std::uint16_t>(bound ? (keys | bit) : (keys & ~bit));
    }
    static_assert(KeyCount <= 16, "one bit a key");
    std::uint16_t keys_ = 0;
    std::uint16_t lastResortKeys_ = 0;
    int cloneCount_ = 0;  // clones made of this element as a template, for their names
    // ActiveInTree() as of the engine's tree version activeVersion_: asked for every component
    // every frame, it walks up the tree only after a shown flag or a parent changed.
    mutable std::uint64_t activeVersion_ = 0;
    mutable bool active_ = false;
};

template <class C, class... Args>
C& Element::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, C>);
    auto owned = std::make_unique<C>(std::forward<Args>(args)...);
    C& ref = *owned;
    AttachComponent(std::move(owned));
    return ref;
}

template <class C>
C* Element::GetComponent() const {
    for (const auto& c : components_) {
        if (c->Removed()) continue;
        if constexpr (std::is_base_of_v<ComponentOf<C>, C>) {
            // A component class is found by its key: it and whatever derives from it without
            // a ComponentOf of its own share it. Rows ask for each other every frame.
            if (c->TypeKey() == ComponentOf<C>::Key()) return static_cast<C*>(c.get());
        } else if (auto* typed = dynamic_cast<C*>(c.get())) {
            return typed;
        }
    }
    return nullptr;
}

template <class C>
TapHandler Element::MakeTap(C& target, void (C::*method)(), std::string handlerName) {
    return TapHandler{
        &target, nullptr, {}, std::move(handlerName), [method](Component& t, Element*, const std::string&) {
            (static_cast<C&>(t).*method)();
        }};
}

template <class C>
TapHandler Element::MakeTap(C& target, void (C::*method)(Element*), Element* arg, std::string handlerName) {
    return TapHandler{
        &target, arg, {}, std::move(handlerName), [method](Component& t, Element* e, const std::string&) {
            (static_cast<C&>(t).*method)(e);
        }};
}

template <class C>
TapHandler Element::MakeTap(C& target, void (C::*method)(std::string), std::string arg,
                            std::string handlerName) {
    return TapHandler{
        &target, nullptr, std::move(arg), std::move(handlerName),
        [method](Component& t, Element*, const std::string& s) { (static_cast<C&>(t).*method)(s); }};
}

}  // namespace quillora
