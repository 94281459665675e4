/*
 * Runs a tree of elements and their components frame by frame, and replaces that tree when a scene
 * is loaded. Step drives it: clock, layout, input, starts, tasks, updates, destruction, scene
 * load, drawing. Components are reached through one cached list of raw pointers, regathered when
 * componentsChanged_ is set. What is removed during a frame waits in the dead lists until
 * DestroyPending, so pointers in a list being walked stay valid. Setters that alter geometry raise
 * layoutChanged_, which Layout works off before input and again before rendering.
 */
#include "platform/core/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "platform/audio/sound_source.hpp"
#include "platform/core/off_frame.hpp"
#include "platform/core/tree_fingerprint.hpp"
#include "platform/core/version.hpp"

namespace quillora {

Engine::Engine(EngineServices services, quillora::Files files, int screenWidth, int screenHeight)
    : services_(std::move(services)),
      files_(std::move(files)),
      screenWidth_(screenWidth),
      screenHeight_(screenHeight) {
    // Host() falls back to this bridge when the services bring none, so callers get a usable
    // reference either way.
    defaultHost_ = std::make_unique<LoggingHostBridge>(log_);
    root_ = std::make_unique<Element>(*this, "Root");
    root_->SetAnchors({0, 0}, {1, 1});
    root_->SetPivot({0, 0});
    root_->SetSizeDelta({0, 0});
}

Engine::~Engine() {
    // The tree goes first, while the engine's other members still exist. A destructor in it may
    // hand more objects to DeferDestroy, so the dead lists are emptied after it.
    root_.reset();
    deadComponents_.clear();
    deadElements_.clear();
}

// ---- services

HttpClient& Engine::Http() {
    if (services_.http == nullptr) throw std::logic_error("no HTTP client set up");
    return *services_.http;
}
AudioOutput& Engine::Audio() {
    if (services_.audio == nullptr) throw std::logic_error("no audio output set up");
    return *services_.audio;
}
Microphone& Engine::Mic() {
    if (services_.microphone == nullptr) throw std::logic_error("no microphone set up");
    return *services_.microphone;
}
Permissions& Engine::Permission() {
    return services_.permissions != nullptr ? *services_.permissions : defaultPermissions_;
}
HostBridge& Engine::Host() { return services_.host != nullptr ? *services_.host : *defaultHost_; }
TextMeasurer& Engine::Text() {
    return services_.textMeasurer != nullptr ? *services_.textMeasurer : defaultMeasurer_;
}

// The factory may decline by returning null; the plain model below then serves, just as when there
// is no factory. The result is therefore not null on account of a missing output.
std::shared_ptr<SoundSource> Engine::NewSoundSource(const SoundSource* copyFrom) {
    if (services_.newSoundSource) {
        if (auto source = services_.newSoundSource(copyFrom)) return source;
    }
    // Without an output the source still works as a model: it plays silently, never advancing.
    auto source = SoundSource::Create();
    if (copyFrom != nullptr) source->CopySettingsFrom(*copyFrom);
    return source;
}

void Engine::UnloadUnusedAssets() {
    if (services_.unloadUnusedAssets) services_.unloadUnusedAssets();
}

// Gives null when no decoder is set up. Otherwise the decoding is handed to OffFrame and the
// coroutine goes on with the texture once that is done. The closure owns the bytes and its own
// copy of the decoder, so it refers neither to the caller's buffer nor to the engine.
Task<std::shared_ptr<Texture>> Engine::DecodeImage(std::vector<std::uint8_t> bytes, PictureLimits limits) {
    if (!services_.decodeImage) co_return nullptr;
    // Named, not temporaries of the co_await: this compiler destroys such temporaries twice.
    std::function<std::shared_ptr<Texture>()> work =
        [decode = services_.decodeImage, bytes = std::move(bytes), limits] { return decode(bytes, limits); };
    std::shared_ptr<Texture> texture = co_await OffFrame(services_.worker, std::move(work));
    co_return texture;
}

std::size_t Engine::RequestsInFlight() const {
    return services_.requestsInFlight ? services_.requestsInFlight() : 0;
}

// ---- device facts

void Engine::SetScreenSize(int width, int height) {
    // At least 1 in each direction: LayoutWidth divides by the height. Clamping before the
    // comparison also means that a repeated 0 counts as no change after the first.
    width = std::max(1, width);
    height = std::max(1, height);
    if (width != screenWidth_ || height != screenHeight_) {
        layoutChanged_ = true;
        redraw_ = true;
    }
    screenWidth_ = width;
    screenHeight_ = height;
}

// The layout height is fixed and the width follows the screen's proportions: on a 1000 by 2000
// screen the layout is half as wide as it is high.
float Engine::LayoutWidth() const {
    return LayoutHeight / static_cast<float>(screenHeight_) * static_cast<float>(screenWidth_);
}

std::string Engine::FormatLocalTime(std::string_view format) const {
    // A fixed time, when set, replaces the system clock, which makes the text repeatable.
    const std::time_t now = fixedTime_ ? *fixedTime_ : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto two = [](int v) {
        std::array<char, 16> b{};
        std::snprintf(b.data(), b.size(), "%02d", v);
        return std::string(b.data());
    };
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        // Advances i only on a match, so the tokens can be tried in turn. Case matters: MM is the
        // month and mm the minute. With "HH:mm" at seven minutes past nine the result is "09:07";
        // the colon matches no token and is copied as it is.
        auto take = [&](std::string_view token) {
            if (format.substr(i, token.size()) != token) return false;
            i += token.size();
            return true;
        };
        if (take("yyyy")) {
            // std::tm counts years from 1900 and, below, months from 0.
            out += std::to_string(local.tm_year + 1900);
        } else if (take("MM")) {
            out += two(local.tm_mon + 1);
        } else if (take("dd")) {
            out += two(local.tm_mday);
        } else if (take("HH")) {
            out += two(local.tm_hour);
        } else if (take("mm")) {
            out += two(local.tm_min);
        } else if (take("ss")) {
            out += two(local.tm_sec);
        } else {
            out += format[i++];
        }
    }
    return out;
}

int Engine::RandomRange(int min, int max) {
    // An empty or reversed range yields min; the distribution requires its lower bound not to
    // exceed its upper one. The upper end is exclusive, so RandomRange(0, 3) gives 0, 1 or 2.
    if (max <= min) return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(random_);
}

std::string Engine::AppVersion() { return QUILLORA_VERSION_TEXT; }

// Writes to why only on failure, and then never an empty text. The caller may pass null when the
// reason does not matter.
bool Engine::OpenUrl(std::string_view url, std::string* why) {
    UrlOpener& opener = services_.urlOpener != nullptr ? *services_.urlOpener : defaultOpener_;
    std::string problem;
    const bool opened = opener.Open(url, problem);
    if (!opened && why != nullptr) *why = problem.empty() ? "the browser could not be started" : problem;
    return opened;
}

// Delivers a host message to the element Find returns for the name, asking its components in order
// until one accepts. False means an unlisted method, no such element, or no component that took
// it.
bool Engine::SendMessage(std::string_view elementName, std::string_view method,
                         const std::optional<std::string>& arg) {
    static constexpr std::array<std::string_view, 3> accepted = {"OnOpenUrl", "UnityMethod1", "UnityMethod2"};
    if (std::find(accepted.begin(), accepted.end(), method) == accepted.end()) return false;
    Element* target = root_->Find(elementName);
    if (target == nullptr) return false;
    for (const auto& c : target->Components()) {
        if (!c->Removed() && c->OnHostMessage(method, arg)) return true;
    }
    return false;
}

// ---- scenes

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    // Registering a name again replaces its builder.
    scenes_[std::move(name)] = std::move(builder);
}

bool Engine::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

// The first scene loads at once. Later requests wait for the end of the component updates in Step,
// so a component may ask for a new scene without its own tree vanishing beneath it. Of several
// requests before that point, the last one wins.
void Engine::LoadScene(std::string name) {
    pendingScene_ = std::move(name);
    if (sceneName_.empty()) LoadPendingScene();
}

void Engine::LoadPendingScene() {
    if (!pendingScene_) return;
    const std::string name = std::move(*pendingScene_);
    // Cleared before the builder and the listener run, so a request made by either is kept for the
    // next load.
    pendingScene_.reset();
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        // The request is dropped and the current tree stays in place.
        log_.Write("no scene named " + name);
        return;
    }
    // The old tree goes with its components and their tasks; process-wide values stay.
    componentsChanged_ = true;
    ++treeVersion_;
    layoutChanged_ = true;
    root_.reset();
    deadComponents_.clear();
    deadElements_.clear();
    // Points into the tree just destroyed.
    dragElement_ = nullptr;
    // With the finger states gone, lifting a finger that was pressed in the old scene is ignored
    // and cannot tap something in the new one.
    input_.Fingers().clear();
    root_ = std::make_unique<Element>(*this, "Root");
    root_->SetAnchors({0, 0}, {1, 1});
    root_->SetPivot({0, 0});
    root_->SetSizeDelta({0, 0});
    // Set before the builder runs: once there is a name, LoadScene merely queues, so a builder
    // asking for another scene does not tear down the tree it is filling.
    sceneName_ = name;
    it->second(*this, *root_);
    // Laid out before the listener is told, so it finds the new tree with its sizes in place.
    Layout();
    if (sceneListener_) sceneListener_(sceneName_);
}

// ---- the frame

void Engine::CollectComponents(Element& element, std::vector<Component*>& out) {
    // An element's components come before those of its children, and children go in order. This is
    // the order of starts and updates.
    for (const auto& c : element.components_) {
        if (!c->removed_) out.push_back(c.get());
    }
    for (const auto& child : element.children_) CollectComponents(*child, out);
}

// The reference is to one shared vector, which a later call may refill. Components added during a
// walk appear at the next call; those removed during it are still listed, so each walk has to test
// removed_.
const std::vector<Component*>& Engine::AllComponents() {
    if (componentsChanged_) {
        componentsChanged_ = false;
        components_.clear();
        CollectComponents(*root_, components_);
    }
    return components_;
}

void Engine::RunStarts(const std::vector<Component*>& all) {
    for (Component* c : all) {
        // Tested for each component in turn, since an earlier Start may have removed or hidden a
        // later one. A component on an inactive element is not marked as started and gets another
        // chance in later frames.
        if (c->removed_ || c->started_ || !c->Owner().ActiveInTree()) continue;
        StartComponent(*c);
    }
}

void Engine::StartComponent(Component& c) {
    // Set before Start runs, so a walk reached from inside it would not start the component a
    // second time. Unbound links are reported, but Start still follows.
    c.started_ = true;
    const std::vector<std::string> unbound = c.UnboundLinks();
    if (!unbound.empty()) {
        std::string path;
        // Builds the path from the leaf upwards, the root included: "Button", then "Panel/Button",
        // then "Root/Panel/Button".
        for (const Element* e = &c.Owner(); e != nullptr; e = e->Parent())
            path = e->Name() + (path.empty() ? "" : "/" + path);
        std::string what = "wiring: " + std::string(c.TypeName()) + " on " + path + " has no";
        for (const std::string& name : unbound) what += " " + name;
        log_.Write(what);
        wiringFault_(what);
    }
    c.Start();
}

void Engine::SetWiringFault(std::function<void(const std::string&)> onFault) {
    // StartComponent calls the handler without testing it, so it has to be callable.
    wiringFault_ = std::move(onFault);
}

void Engine::Step(float frameSeconds) {
    // 1. clock, with the audio output and microphone following it
    frameStart_ = std::chrono::steady_clock::now();
    clock_.Advance(frameSeconds);
    for (auto& hook : clockHooks_) hook();

    // 2. layout and input
    if (layoutChanged_) Layout();
    DispatchInput();

    // 3. starts
    RunStarts(AllComponents());

    // 4. HTTP, then tasks whose wait is over
    for (auto& hook : pollHooks_) hook();
    // The list is gathered again after each step that may have added or removed components
    // (a task building rows, say); a gathered list is never changed while it is walked.
    for (Component* c : AllComponents()) {
        // Activity is not asked for here: tasks go on even while their element is hidden, unlike
        // Update.
        if (!c->removed_ && c->HasTasks()) c->ResumeReadyTasks();
    }
    for (Component* c : AllComponents()) {
        if (!c->removed_ && c->HasTasks()) c->DestroyFinishedTasks();
    }

    // 5. Update
    for (Component* c : AllComponents()) {
        if (c->removed_ || !c->Owner().ActiveInTree()) continue;
        // Reached by components added, or elements shown, since the starts above. Start may itself
        // remove or hide the component, hence the second test before Update.
        if (!c->started_) {
            StartComponent(*c);
            if (c->removed_ || !c->Owner().ActiveInTree()) continue;
        }
        c->Update();
    }

    // 6. LateUpdate, destruction, scene load, layout
    for (Component* c : AllComponents()) {
        // A component added during the Update walk is not started yet; it waits for the next
        // frame's starts.
        if (c->removed_ || !c->started_ || !c->Owner().ActiveInTree()) continue;
        c->LateUpdate();
    }
    // No component list is being walked here, so objects can be freed. Scene load and layout
    // follow, and the drawing steps below then see the final tree of the frame.
    DestroyPending();
    LoadPendingScene();
    if (layoutChanged_) Layout();

    // 7. immediate-mode layer, then rendering
    gui_.BeginPass();
    for (Component* c : AllComponents()) {
        if (c->removed_ || !c->started_ || !c->Owner().ActiveInTree()) continue;
        c->OnGUI();
    }
    gui_.EndPass();
    // Runs before the render hooks, so redraw_ is already up to date when they are called.
    TrackRedraw();
    for (auto& hook : renderHooks_) hook();
}

void Engine::TrackRedraw() {
    if (!trackRedraws_) return;
    const std::uint64_t drawn = DrawnFingerprint(*root_);
    // An unchanged fingerprint leaves redraw_ as it is instead of lowering it, since a resize may
    // have raised it.
    if (drawn == drawnFingerprint_) return;
    drawnFingerprint_ = drawn;
    redraw_ = true;
    lastChangeTime_ = clock_.Time();
}

// Takes ownership but keeps the component alive until DestroyPending, as the list being walked may
// still point to it.
void Engine::DeferDestroy(std::unique_ptr<Component> component) {
    deadComponents_.push_back(std::move(component));
}
void Engine::DeferDestroy(std::unique_ptr<Element> element) {
    if (dragElement_ != nullptr) {
        // Looks upwards from the dragged element, so removing any ancestor ends the drag too:
        // taking away a list while a row in it is dragged, say. Later moves then find no drag
        // element.
        for (Element* e = dragElement_; e != nullptr; e = e->Parent()) {
            if (e == element.get()) {
                dragElement_ = nullptr;
                break;
            }
        }
    }
    deadElements_.push_back(std::move(element));
}

void Engine::DestroyPending() {
    // Destroying may defer more (a component's destructor removing another): loop until done.
    if (!deadComponents_.empty() || !deadElements_.empty()) {
        componentsChanged_ = true;
        ++treeVersion_;
    }
    while (!deadComponents_.empty() || !deadElements_.empty()) {
        // Emptied through locals, because destructors may push onto the member lists, which must
        // not happen to a vector being cleared. Whatever they add is picked up by the next round.
        auto components = std::move(deadComponents_);
        auto elements = std::move(deadElements_);
        deadComponents_.clear();
        deadElements_.clear();
        components.clear();
        elements.clear();
    }
}

// ---- input

Element* Engine::HitTest(Vec2 point) { return HitTestElement(*root_, point, false); }

// Finds the topmost element at the point that takes taps. Hidden elements drop out with their
// whole subtree. An element whose transform cannot be inverted is not hit itself, though its
// children are still asked.
Element* Engine::HitTestElement(Element& element, Vec2 point, bool clippedOut) {
    if (!element.Shown()) return nullptr;
    bool inside = false;
    Affine2D inverse;
    if (element.LocalToScreen().Invert(inverse)) {
        const Vec2 local = inverse.Apply(point);
        const Vec2 size = element.Size();
        // The far edges count as inside: a 100 by 40 element is hit at (100, 40) but not at (101,
        // 40).
        inside = local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
    }
    // Children may reach beyond their parent and still be hit, unless an ancestor clips and the
    // point lies outside it. Once set, the flag holds for everything further down.
    const bool childrenClipped = clippedOut || (element.ClipsChildren() && !inside);
    // Later children are drawn on top, so they are asked first.
    for (std::size_t i = element.ChildCount(); i-- > 0;) {
        if (Element* hit = HitTestElement(element.Child(i), point, childrenClipped)) return hit;
    }
    if (!clippedOut && inside && element.RaycastTarget()) return &element;
    return nullptr;
}

void Engine::DispatchInput() {
    auto& fingers = input_.Fingers();
    int touchesThisFrame = 0;
    std::vector<bool> touched;
    // The finger id is the index, and the list grows to fit it. Growing may move the entries, so
    // the reference is fetched afresh for each event.
    auto finger = [&](int id) -> TouchInput::Finger& {
        if (id < 0) id = 0;
        if (static_cast<std::size_t>(id) >= fingers.size()) fingers.resize(static_cast<std::size_t>(id) + 1);
        if (touched.size() < fingers.size()) touched.resize(fingers.size(), false);
        return fingers[static_cast<std::size_t>(id)];
    };
    // Divides taps from drags: released 11 units from its start a press can still be a tap, while
    // at 12 a drag begins if there is something to drag.
    constexpr float dragThreshold = 12.0f;
    for (const auto& ev : input_.TakeEvents()) {
        TouchInput::Finger& f = finger(ev.finger);
        touched[static_cast<std::size_t>(std::max(0, ev.finger))] = true;
        switch (ev.kind) {
            case TouchInput::Kind::Down:
                f = TouchInput::Finger{true, ev.point, ev.point, false};
                if (ev.finger == 0) {
                    dragElement_ = nullptr;
                    // The nearest element upwards with a drag target takes the drag, so one that
                    // starts on a child can move its container. Only finger 0 drags.
                    for (Element* e = HitTest(ev.point); e != nullptr; e = e->Parent()) {
                        if (e->DragTarget() != nullptr) {
                            dragElement_ = e;
                            break;
                        }
                    }
                }
                break;
            case TouchInput::Kind::Move:
                if (!f.down) break;
                // A press at 0 that moves to 5 and then to 14 sends Begin at the 14, followed by a
                // Move of 14 in the same event; without resetting f.last it would be 9.
                if (!f.dragging && Distance(ev.point, f.start) >= dragThreshold && dragElement_ != nullptr &&
                    ev.finger == 0) {
                    f.dragging = true;
                    // The way covered before the threshold counts too.
                    f.last = f.start;
                    if (Component* t = dragElement_->DragTarget()) t->OnDrag(DragPhase::Begin, {0, 0});
                }
                // Tests dragElement_ again, since the Begin handler may have removed the element.
                if (f.dragging && dragElement_ != nullptr && ev.finger == 0) {
                    if (Component* t = dragElement_->DragTarget())
                        t->OnDrag(DragPhase::Move, ev.point - f.last);
                }
                f.last = ev.point;
                break;
            case TouchInput::Kind::Up:
                if (!f.down) break;
                if (f.dragging) {
                    if (dragElement_ != nullptr && ev.finger == 0) {
                        if (Component* t = dragElement_->DragTarget()) t->OnDrag(DragPhase::End, {0, 0});
                    }
                } else if (Distance(ev.point, f.start) < dragThreshold && TapTakenByGui(ev.point)) {
                    // The tree is not asked when an immediate-mode control took the tap. The
                    // distance is tested first, so a press released too far away is not offered to
                    // the controls.
                    ++tapsDispatched_;
                } else if (Distance(ev.point, f.start) < dragThreshold) {
                    // A tap goes to the topmost element taking taps; it runs the nearest tap
                    // handler from there up, so a label inside a button taps the button and
                    // a mask above a control swallows the tap.
                    Element* hit = HitTest(ev.point);
                    // Names the element hit, even if nothing handles the tap; a handler found
                    // below replaces it. Its path is taken before InvokeTap, which may change the
                    // tree.
                    lastTapReceiver_ = hit != nullptr ? PathOf(*hit) : std::string();
                    for (Element* e = hit; e != nullptr; e = e->Parent()) {
                        if (e->GetTap() != nullptr) {
                            lastTapReceiver_ = PathOf(*e);
                            e->InvokeTap();
                            break;
                        }
                    }
                    ++tapsDispatched_;
                }
                f.down = false;
                f.dragging = false;
                if (ev.finger == 0) dragElement_ = nullptr;
                break;
        }
    }
    for (std::size_t i = 0; i < fingers.size(); ++i) {
        // A finger that went down and up within one frame still counts as a touch for that frame.
        if (fingers[i].down || (i < touched.size() && touched[i])) ++touchesThisFrame;
    }
    input_.SetTouchCount(touchesThisFrame + input_.RestingFingers());
    for (const auto& wheel : input_.TakeWheel()) Wheel(wheel);
    // One key is handled per frame, whereas the wheel events are all worked off at once.
    if (const auto key = keys_.TakeNext()) PressKey(*key);
}

// Converts layout units counted from the bottom into pixels counted from the top. On a screen with
// two pixels per unit, a point at x 30 and 10 units below the top becomes (60, 20).
bool Engine::TapTakenByGui(Vec2 point) {
    // The immediate-mode controls lie over everything, laid out in screen pixels from the top.
    const float pixelsPerUnit = static_cast<float>(screenHeight_) / LayoutHeight;
    const ImmediateGui::Control* control =
        gui_.TakeTap({point.x * pixelsPerUnit, (LayoutHeight - point.y) * pixelsPerUnit});
    if (control == nullptr) return false;
    lastTapReceiver_ = "OnGUI/" + control->caption;
    return true;
}

std::string Engine::PathOf(const Element& element) {
    std::string path = element.Name();
    // Stops short of the root, so the same button that a wiring report calls "Root/Panel/Button"
    // is "Panel/Button" here.
    for (const Element* e = element.Parent(); e != nullptr && e->Parent() != nullptr; e = e->Parent()) {
        path.insert(0, 1, '/');
        path.insert(0, e->Name());
    }
    return path;
}

// ---- layout

float Engine::LabelHeight(Element& element) {
    // Measuring wraps the text with the real fonts: done again only when what it depends on
    // changed. Comparing a few fields and the text is far cheaper than building a cache key.
    const Label& label = *element.label_;
    const float width = element.Width();
    Element::MeasuredLabel& m = element.measured_;
    TextMeasurer* measurer = &Text();
    // The measurer belongs to the comparison, as another one may give another height for the same
    // text. The text comes last, so that the cheap fields can settle a mismatch first.
    if (m.measurer == measurer && m.width == width && m.fontSize == label.fontSize &&
        m.lineSpacing == label.lineSpacing && m.bold == label.bold && m.wrap == label.wrap &&
        m.text == label.text) {
        return m.height;
    }
    m.height = measurer->WrappedHeight(label, width);
    m.text = label.text;
    m.width = width;
    m.fontSize = label.fontSize;
    m.lineSpacing = label.lineSpacing;
    m.bold = label.bold;
    m.wrap = label.wrap;
    m.measurer = measurer;
    return m.height;
}

void Engine::Layout() {
    // A pass sets sizes and positions only through the elements' setters, which report a
    // change only when a value differs: a pass that changes nothing ends the loop. Nested
    // stacks settle in a pass or two; the bound keeps a layout that never settles (text whose
    // height changes its own width) from stalling the frame.
    constexpr int maxPasses = 4;
    // The first pass runs even when nothing is flagged. The flag is lowered before each pass, so a
    // further one follows only if this pass changed something.
    for (int pass = 0; pass < maxPasses && (pass == 0 || layoutChanged_); ++pass) {
        layoutChanged_ = false;
        ++layoutPasses_;
        LayoutElement(*root_);
    }
    // A layout still unsettled after the last pass is left as it is until the next change, rather
    // than being redone each frame.
    layoutChanged_ = false;
}

void Engine::LayoutElement(Element& element) {
    // Children first, because a stack needs their heights. Widths are handed down afterwards, so a
    // label whose width changes here is measured again in the next pass.
    for (auto& child : element.children_) LayoutElement(*child);
    if (element.label_ && element.label_->autoHeight) element.SetHeight(LabelHeight(element));
    if (element.stack_) {
        const VerticalStack& s = *element.stack_;
        // With top and bottom padding 10, spacing 5 and children 40 and 20 high, the children go
        // to -10 and -55 and y ends at 85. Hidden children take neither height nor spacing.
        float y = s.paddingTop;
        bool first = true;
        for (auto& child : element.children_) {
            if (!child->Shown()) continue;
            if (!first) y += s.spacing;
            first = false;
            // Read before the anchors change, since the height may depend on them, and then
            // written back through the size delta.
            const float h = child->Height();
            child->SetAnchors({0, 1}, {1, 1});
            child->SetPivot({0.5f, 1});
            child->SetSizeDelta({-(s.paddingLeft + s.paddingRight), h});
            // The pivot is in the middle, so uneven padding needs a shift. With 30 left and 10
            // right in a width of 200, the child is 160 wide and centred at 110, covering 30 to
            // 190.
            child->SetAnchoredPosition({(s.paddingLeft - s.paddingRight) / 2, -y});
            y += h;
        }
        y += s.paddingBottom;
        if (s.fitHeight) element.SetHeight(std::max(s.minHeight, y));
    }
    if (element.grid_) {
        const GridLayout& g = *element.grid_;
        // At least one column, as the index is divided by it.
        const int columns = std::max(1, g.columns);
        int index = 0;
        for (auto& child : element.children_) {
            if (!child->Shown()) continue;
            // Cells fill row by row: with 3 columns, index 4 is row 1, column 1. Cells of 100 by
            // 50 with spacing 10 and no padding put it at (110, -60).
            const int row = index / columns, col = index % columns;
            child->SetAnchors({0, 1}, {0, 1});
            child->SetPivot({0, 1});
            child->SetSizeDelta(g.cellSize);
            child->SetAnchoredPosition(
                {g.paddingLeft + static_cast<float>(col) * (g.cellSize.x + g.spacing.x),
                 -(g.paddingTop + static_cast<float>(row) * (g.cellSize.y + g.spacing.y))});
            ++index;
        }
        if (g.fitHeight) {
            // Rounds up, so 7 shown children in 3 columns need 3 rows, with 2 gaps between them.
            // Without shown children there are no rows, the gap count is held at 0, and the top
            // padding alone remains.
            const int rows = (index + columns - 1) / columns;
            element.SetHeight(g.paddingTop + static_cast<float>(rows) * g.cellSize.y +
                              static_cast<float>(std::max(0, rows - 1)) * g.spacing.y);
        }
    }
}

}  // namespace quillora
