// The engine's keyboard, wheel and idle answers; the frame itself is in engine.cpp.
#include <algorithm>
#include <limits>

#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

namespace {

void CollectBound(Element& element, Key key, bool lastResort, std::vector<Element*>& out) {
    if (!element.Shown()) return;
    if (lastResort ? element.LastResortForKey(key) : element.BoundToKey(key)) out.push_back(&element);
    for (std::size_t i = 0; i < element.ChildCount(); ++i)
        CollectBound(element.Child(i), key, lastResort, out);
}

bool Within(const Element* element, const Element& ancestor) {
    for (const Element* e = element; e != nullptr; e = e->Parent()) {
        if (e == &ancestor) return true;
    }
    return false;
}

Vec2 CentreOf(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

Element* Engine::PressKey(Key key) {
    keyBeingPressed_ = key;
    Element* taken = nullptr;
    // Draw order: the last one found is drawn on top. Controls bound as a last resort come
    // after every ordinary one.
    for (const bool lastResort : {false, true}) {
        std::vector<Element*> bound;
        CollectBound(*root_, key, lastResort, bound);
        const auto hit =
            std::find_if(bound.rbegin(), bound.rend(), [this](Element* control) { return KeyTap(*control); });
        if (hit != bound.rend()) {
            taken = *hit;
            break;
        }
    }
    keyBeingPressed_.reset();
    return taken;
}

bool Engine::KeyTap(Element& control) {
    if (control.GetTap() == nullptr) return false;
    // Where the control shows: its rectangle within the screen and every window that clips it
    // (a panel slid off the screen is out of a finger's reach).
    const Rect whole = control.ScreenRect();
    Rect visible = whole.Intersect({0, 0, LayoutWidth(), LayoutHeight});
    Element* window = nullptr;
    for (Element* a = control.Parent(); a != nullptr; a = a->Parent()) {
        if (!a->ClipsChildren()) continue;
        if (window == nullptr) window = a;
        visible = visible.Intersect(a->ScreenRect());
    }
    const bool outOfView = visible.w <= 0 || visible.h <= 0;
    Vec2 point = CentreOf(visible);
    if (outOfView) {
        // Scrolled out of its window: the press goes through when nothing covers the window
        // where the control would come in.
        if (window == nullptr || window->DragTarget() == nullptr) return false;
        const Rect w = window->ScreenRect().Intersect({0, 0, LayoutWidth(), LayoutHeight});
        if (w.w <= 2 || w.h <= 2) return false;  // the window itself is off the screen
        const Vec2 centre = CentreOf(whole);
        point = {std::clamp(centre.x, w.x + 1, w.x + w.w - 1), std::clamp(centre.y, w.y + 1, w.y + w.h - 1)};
    }
    // The press reaches the control only where a finger's tap would: a mask above takes it. A
    // control of its own inside it (a link in a row's text) is still the control's.
    Element* hit = HitTest(point);
    Element* receiver = hit;
    while (receiver != nullptr && receiver->GetTap() == nullptr) receiver = receiver->Parent();
    const bool reaches =
        outOfView ? (hit == nullptr || Within(hit, *window)) : (receiver == &control || Within(hit, control));
    if (!reaches) return false;
    if (window != nullptr && (outOfView || visible.h < whole.h)) ScrollIntoView(control, *window);
    lastTapReceiver_ = PathOf(control);
    control.InvokeTap();
    ++tapsDispatched_;
    return true;
}

void Engine::ScrollIntoView(const Element& control, Element& window) {
    Component* scroller = window.DragTarget();
    if (scroller == nullptr) return;
    const Rect c = control.ScreenRect();
    const Rect w = window.ScreenRect();
    // Layout y grows upwards; a drag upwards moves the content up, bringing later rows in.
    float dy = 0;
    if (c.y + c.h > w.y + w.h || c.h > w.h) {
        dy = (w.y + w.h) - (c.y + c.h);  // its top goes to the window's top
    } else if (c.y < w.y) {
        dy = w.y - c.y;  // its bottom goes to the window's bottom
    }
    if (dy == 0) return;
    scroller->OnDrag(DragPhase::Begin, {0, 0});
    scroller->OnDrag(DragPhase::Move, {0, dy});
    scroller->OnDrag(DragPhase::End, {0, 0});
}

void Engine::Wheel(const TouchInput::WheelEvent& wheel) {
    // The wheel scrolls what a finger dragging at the pointer would: masks take it too.
    for (Element* e = HitTest(wheel.point); e != nullptr; e = e->Parent()) {
        if (Component* target = e->DragTarget()) {
            target->OnDrag(DragPhase::Begin, {0, 0});
            target->OnDrag(DragPhase::Move, {0, wheel.dy});
            target->OnDrag(DragPhase::End, {0, 0});
            return;
        }
    }
}

double Engine::SecondsUntilFrameNeeded() {
    if (!trackRedraws_ || clock_.Time() - lastChangeTime_ < QuietSeconds) return 0;
    if (pendingScene_ || !input_.Quiet() || !keys_.Empty()) return 0;
    if (RequestsInFlight() > 0) return 0;
    if (services_.audio != nullptr && services_.audio->AnyPlaying()) return 0;
    if (services_.microphone != nullptr && services_.microphone->IsRecording()) return 0;
    double earliest = std::numeric_limits<double>::infinity();
    for (const Component* c : AllComponents()) {
        if (c->removed_ || !c->HasTasks()) continue;
        earliest = std::min(earliest, c->SecondsUntilTaskWake(clock_.Time()));
        if (earliest <= 0) return 0;
    }
    return earliest;
}

}  // namespace quillora
