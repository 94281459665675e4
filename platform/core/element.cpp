/*
 * Builds, searches, copies and takes apart the tree of UI elements, and works out where each one
 * lies on screen. A parent owns its children and components, and sizes and positions are computed
 * on demand by walking up to the root, whose parent size is the engine's layout area. Changes to
 * layout, visibility or components are reported to the engine, which holds the tree version that
 * cached visibility is checked against. Cloning takes two passes, first copying the subtree while
 * recording where each original went, then redirecting references through that record. Removal
 * detaches and flags objects at once but hands ownership to the engine for later destruction, so
 * code still running inside them can finish.
 */
#include "platform/core/element.hpp"

#include <algorithm>

#include "platform/core/engine.hpp"

namespace quillora {

Element::Element(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Element::~Element() {
    // Components go first: their tasks may refer to children.
    components_.clear();
    children_.clear();
}

// The answer is kept together with the tree version it was computed for. The walk upwards
// therefore stops at the first hidden element or at the first ancestor already asked in this
// version, and siblings share their parent's result.
bool Element::ActiveInTree() const {
    const std::uint64_t version = engine_->TreeVersion();
    if (activeVersion_ == version) return active_;
    active_ = shown_ && (parent_ == nullptr || parent_->ActiveInTree());
    activeVersion_ = version;
    return active_;
}

Element& Element::AddChild(std::string name) {
    auto child = std::make_unique<Element>(*engine_, std::move(name));
    child->parent_ = this;
    children_.push_back(std::move(child));
    LayoutChanged();
    return *children_.back();
}

// A root gives 0 as well, so 0 alone does not prove that there is a parent.
std::size_t Element::IndexInParent() const {
    if (parent_ == nullptr) return 0;
    for (std::size_t i = 0; i < parent_->children_.size(); ++i) {
        if (parent_->children_[i].get() == this) return i;
    }
    return 0;
}

Element* Element::Find(std::string_view name) {
    if (name_ == name) return this;
    for (auto& c : children_) {
        if (Element* found = c->Find(name)) return found;
    }
    return nullptr;
}

// Each round follows one name among the direct children: "a/b" takes child a, then its child b. An
// empty path gives this element and a missing name gives null. Among equal names the first child
// wins, with no return to try the second.
Element* Element::FindPath(std::string_view path) {
    Element* at = this;
    while (!path.empty() && at != nullptr) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        Element* next = nullptr;
        for (auto& c : at->children_) {
            if (c->name_ == part) {
                next = c.get();
                break;
            }
        }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return at;
}

// Tap targets and the drag target still point at the originals when this returns; RemapSubtree
// must follow once the whole subtree is in the map. A field added to Element has to be copied here
// too, or clones start with its default.
std::unique_ptr<Element> Element::CloneSubtree(Element* newParent, CloneMap& map) const {
    auto copy = std::make_unique<Element>(*engine_, name_);
    map.Add(this, sizeof(Element), copy.get());
    copy->parent_ = newParent;
    copy->shown_ = shown_;
    copy->anchorMin_ = anchorMin_;
    copy->anchorMax_ = anchorMax_;
    copy->pivot_ = pivot_;
    copy->anchoredPosition_ = anchoredPosition_;
    copy->sizeDelta_ = sizeDelta_;
    copy->localScale_ = localScale_;
    copy->rotation_ = rotation_;
    copy->image_ = image_;
    copy->label_ = label_;
    copy->rawImage_ = rawImage_;
    copy->scrollBar_ = scrollBar_;
    copy->grid_ = grid_;
    copy->stack_ = stack_;
    copy->tap_ = tap_;
    copy->moreTaps_ = moreTaps_;
    copy->raycastTarget_ = raycastTarget_;
    copy->clipsChildren_ = clipsChildren_;
    copy->dragTarget_ = dragTarget_;
    copy->keys_ = keys_;
    copy->lastResortKeys_ = lastResortKeys_;
    // The copy gets a source of its own with the original's as template; copying the pointer would
    // make both elements share one playback position.
    if (sound_) copy->sound_ = engine_->NewSoundSource(sound_.get());
    for (const auto& c : components_) {
        if (c->Removed()) continue;
        auto cc = c->Clone();
        // Known from the whole object's start, whichever of its bases Component is.
        map.Add(dynamic_cast<const void*>(c.get()), c->ObjectSize(), dynamic_cast<void*>(cc.get()));
        // Component's copy constructor carries over the original's element, so the copy must be
        // given its new owner before it uses Owner() or TheEngine().
        cc->element_ = copy.get();
        copy->components_.push_back(std::move(cc));
    }
    for (const auto& child : children_) copy->children_.push_back(child->CloneSubtree(copy.get(), map));
    return copy;
}

// A separate pass, because a tap may name an element or component that is cloned later than the
// one holding it.
void Element::RemapSubtree(const CloneMap& map) {
    auto remapTap = [&](TapHandler& t) {
        t.target = map(t.target);
        t.elementArg = map(t.elementArg);
    };
    if (tap_) remapTap(*tap_);
    for (auto& t : moreTaps_) remapTap(t);
    dragTarget_ = map(dragTarget_);
    for (auto& c : components_) c->RemapLinks(map);
    for (auto& child : children_) child->RemapSubtree(map);
}

Element& Element::Clone() {
    // A root has no parent to take the copy, so the copy becomes its own last child. It is
    // attached only after copying ends, so it never copies itself.
    Element* parent = parent_ != nullptr ? parent_ : this;
    CloneMap map;
    auto copy = CloneSubtree(parent, map);
    copy->RemapSubtree(map);
    // The counter belongs to the template: clones of "row" are named "row#0", then "row#1".
    copy->name_ = name_ + "#" + std::to_string(cloneCount_++);
    parent->children_.push_back(std::move(copy));
    LayoutChanged();
    engine_->ComponentsChanged();
    return *parent->children_.back();
}

void Element::Destroy() {
    if (parent_ == nullptr) return;
    auto& siblings = parent_->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    if (it == siblings.end()) return;
    // Holding the pointer here keeps this element alive through the erase, which would otherwise
    // destroy it in the middle of its own method.
    std::unique_ptr<Element> self = std::move(*it);
    siblings.erase(it);
    parent_->LayoutChanged();
    parent_ = nullptr;
    ShownChanged();
    engine_->ComponentsChanged();
    // Its tasks are not resumed any more; they are destroyed with it at the end of the frame
    // (a task may be the one destroying it, so not now).
    MarkRemoved();
    engine_->DeferDestroy(std::move(self));
}

void Element::LayoutChanged() { engine_->MarkLayoutChanged(); }

void Element::ShownChanged() {
    engine_->MarkLayoutChanged();
    engine_->TreeChanged();
}

void Element::MarkRemoved() {
    for (auto& c : components_) c->removed_ = true;
    for (auto& child : children_) child->MarkRemoved();
}

// ---- layout

Vec2 Element::Size() const {
    const Vec2 parentSize =
        parent_ != nullptr ? parent_->Size() : Vec2{engine_->LayoutWidth(), Engine::LayoutHeight};
    // With anchors 0 and 1, a parent 720 wide and a sizeDelta of -40, the width is 680. With equal
    // anchors the parent's share is zero and the size is sizeDelta itself.
    return {(anchorMax_.x - anchorMin_.x) * parentSize.x + sizeDelta_.x,
            (anchorMax_.y - anchorMin_.y) * parentSize.y + sizeDelta_.y};
}

void Element::SetWidth(float width) {
    const Vec2 parentSize =
        parent_ != nullptr ? parent_->Size() : Vec2{engine_->LayoutWidth(), Engine::LayoutHeight};
    // The inverse of Size(): it holds for the parent's present size, and a stretched element
    // changes again when the parent does.
    Assign(sizeDelta_.x, width - (anchorMax_.x - anchorMin_.x) * parentSize.x);
}

void Element::SetHeight(float height) {
    const Vec2 parentSize =
        parent_ != nullptr ? parent_->Size() : Vec2{engine_->LayoutWidth(), Engine::LayoutHeight};
    Assign(sizeDelta_.y, height - (anchorMax_.y - anchorMin_.y) * parentSize.y);
}

Rect Element::RectInParent() const {
    const Vec2 parentSize =
        parent_ != nullptr ? parent_->Size() : Vec2{engine_->LayoutWidth(), Engine::LayoutHeight};
    const Vec2 size = Size();
    const Vec2 aMin = anchorMin_ * parentSize;
    const Vec2 aMax = anchorMax_ * parentSize;
    // The anchored position is measured from the pivot's share of the anchor rectangle.
    const Vec2 reference{aMin.x + (aMax.x - aMin.x) * pivot_.x, aMin.y + (aMax.y - aMin.y) * pivot_.y};
    const Vec2 pivotPoint = reference + anchoredPosition_;
    // For a parent 720 wide, both anchors and the pivot at 0.5, position 10 and width 100, the
    // pivot point is 360 + 10 = 370 and the left edge 370 - 50 = 320.
    return {pivotPoint.x - pivot_.x * size.x, pivotPoint.y - pivot_.y * size.y, size.x, size.y};
}

Affine2D Element::LocalToScreen() const {
    const Rect r = RectInParent();
    const Vec2 pivotLocal{pivot_.x * r.w, pivot_.y * r.h};
    // Read from right to left: the pivot is moved to the origin, scaled and rotated there, then
    // put in its place in the parent, so scale and rotation leave the pivot fixed.
    const Affine2D local = Affine2D::Translate({r.x + pivotLocal.x, r.y + pivotLocal.y}) *
                           Affine2D::Rotate(rotation_) * Affine2D::Scale(localScale_.x, localScale_.y) *
                           Affine2D::Translate({-pivotLocal.x, -pivotLocal.y});
    return parent_ != nullptr ? parent_->LocalToScreen() * local : local;
}

Rect Element::ScreenRect() const {
    const Vec2 size = Size();
    const Affine2D m = LocalToScreen();
    const Vec2 corners[4] = {m.Apply({0, 0}), m.Apply({size.x, 0}), m.Apply({0, size.y}),
                             m.Apply({size.x, size.y})};
    return BoundsOf(corners);
}

// ---- widgets

Image& Element::AddImage(std::string picture, Color color) {
    image_ = Image{std::move(picture), color, 0};
    return *image_;
}

Label& Element::AddLabel(std::string text, float fontSize, Color color) {
    LayoutChanged();
    label_ = Label{};
    label_->text = std::move(text);
    label_->fontSize = fontSize;
    label_->color = color;
    return *label_;
}

RawImage& Element::AddRawImage() {
    rawImage_ = RawImage{};
    return *rawImage_;
}

ScrollBar& Element::AddScrollBar() {
    scrollBar_ = ScrollBar{};
    return *scrollBar_;
}

GridLayout& Element::AddGridLayout() {
    LayoutChanged();
    grid_ = GridLayout{};
    return *grid_;
}

VerticalStack& Element::AddVerticalStack() {
    LayoutChanged();
    stack_ = VerticalStack{};
    return *stack_;
}

SoundSource& Element::AddSoundSource() {
    sound_ = engine_->NewSoundSource(nullptr);
    return *sound_;
}

bool Element::InvokeTap() {
    if (!tap_) return false;
    // Copies first: a handler may replace this element's own tap handlers.
    std::vector<TapHandler> handlers{*tap_};
    handlers.insert(handlers.end(), moreTaps_.begin(), moreTaps_.end());
    bool ran = false;
    for (TapHandler& h : handlers) {
        // Checked just before each call, since an earlier handler may have removed a later one's
        // target.
        if (h.target == nullptr || !h.invoke || h.target->Removed()) continue;
        h.invoke(*h.target, h.elementArg, h.textArg);
        ran = true;
    }
    return ran;
}

// ---- components

void Element::AttachComponent(std::unique_ptr<Component> component) {
    // AddComponent constructs the object before this runs, so a component's constructor has no
    // element yet and cannot use Owner() or TheEngine().
    component->element_ = this;
    components_.push_back(std::move(component));
    engine_->ComponentsChanged();
}

void Element::RemoveComponent(Component& component) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [&](const auto& p) { return p.get() == &component; });
    if (it == components_.end()) return;
    std::unique_ptr<Component> owned = std::move(*it);
    components_.erase(it);
    owned->removed_ = true;
    engine_->ComponentsChanged();
    engine_->DeferDestroy(std::move(owned));
}

}  // namespace quillora
