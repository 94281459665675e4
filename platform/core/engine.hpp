#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/clock.hpp"
#include "platform/core/element.hpp"
#include "platform/core/files.hpp"
#include "platform/core/host.hpp"
#include "platform/core/immediate_gui.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/task.hpp"
#include "platform/core/text_measure.hpp"

namespace quillora {

class FrameWorker;
class HttpClient;
class AudioOutput;
class Microphone;
class SoundSource;
class VideoPlayer;

using SceneBuilder = std::function<void(Engine&, Element& root)>;

// Everything the app reaches of the device besides the tree: set up once by the program
// (headless app, desktop app, tests). Pointers not set stay null; features that need them
// are only built where they are set.
struct EngineServices {
    HttpClient* http = nullptr;
    AudioOutput* audio = nullptr;
    Microphone* microphone = nullptr;
    Permissions* permissions = nullptr;
    HostBridge* host = nullptr;
    UrlOpener* urlOpener = nullptr;
    TextMeasurer* textMeasurer = nullptr;
    // Makes a fresh sound source (registered with the output); copyFrom is the source of a
    // template being cloned, or null.
    std::function<std::shared_ptr<SoundSource>(const SoundSource* copyFrom)> newSoundSource;
    // Frees assets nothing refers to any more (clips and textures held only by caches).
    std::function<void()> unloadUnusedAssets;
    // Decodes a downloaded picture (PNG or JPEG) into a texture of its own size; null when the
    // bytes are no such picture or one beyond the limits. Called off the frame's thread (with a
    // worker): it must touch nothing of the engine.
    std::function<std::shared_ptr<Texture>(std::span<const std::uint8_t> bytes, const PictureLimits& limits)>
        decodeImage;
    // Runs work too long for a frame beside the frame loop (OffFrame); none: such work runs at
    // once, inside the task that asks for it.
    FrameWorker* worker = nullptr;
    // Number of requests in flight, for "until idle".
    std::function<std::size_t()> requestsInFlight;
    // Makes the back end of a video player component; unset: the component plays nothing.
    std::function<std::unique_ptr<VideoPlayer>()> newVideoPlayer;
    // Why no sound can be heard on this machine (no output device), or empty: the screens tell
    // the learner once.
    std::string noSoundOutput;
};

// The frame loop. Engine::Step runs one frame in a fixed order:
//   1. advance the clock; the audio output and the microphone follow it;
//   2. layout (when the tree changed since the last one, e.g. by the host or a test between
//      frames), then input: touch count, taps to the topmost shown tappable element;
//   3. Start() of components not yet started;
//   4. HTTP is polled, then tasks whose wait is over resume;
//   5. Update() of every active component in tree order (a component added during this frame
//      gets its Start() just before);
//   6. LateUpdate(), then end-of-frame destruction and a pending scene load, then layout
//      (when anything that can move or size an element changed: usually once a frame at most,
//      and not at all in a frame where nothing changed);
//   7. OnGUI(), then the frame hooks (rendering).
// Taps and task steps run before Update, so the sound arbiter's per-frame step sees every
// registration of the frame before its after-frame step copies it.
class Engine {
public:
    Engine(EngineServices services, quillora::Files files, int screenWidth = 720, int screenHeight = 1280);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Step(float frameSeconds);

    // ---- the tree and scenes
    Element& Root() { return *root_; }
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Takes effect at the end of the frame (at once when no scene is loaded yet).
    void LoadScene(std::string name);
    const std::string& SceneName() const { return sceneName_; }
    void OnSceneChanged(std::function<void(const std::string&)> listener) {
        sceneListener_ = std::move(listener);
    }

    // ---- services
    FrameClock& Clock() { return clock_; }
    const FrameClock& Clock() const { return clock_; }
    // When the frame in progress began, in real time: work spread over frames (decoding)
    // stops for the frame once the frame has taken its share.
    std::chrono::steady_clock::time_point FrameStart() const { return frameStart_; }
    TouchInput& Input() { return input_; }
    KeyInput& Keys() { return keys_; }
    quillora::Log& Log() { return log_; }
    quillora::Files& Files() { return files_; }
    HttpClient& Http();
    AudioOutput& Audio();
    Microphone& Mic();
    Permissions& Permission();
    HostBridge& Host();
    // The immediate-mode layer the components' OnGUI draws into.
    ImmediateGui& Gui() { return gui_; }
    TextMeasurer& Text();
    // What happens when a component about to start has a required link unbound (a scene
    // builder's mistake): by default the line goes to the log and the process stops, so the
    // mistake cannot ship as a control that does nothing. Tests may catch it instead.
    void SetWiringFault(std::function<void(const std::string&)> onFault);
    bool HasMic() const { return services_.microphone != nullptr; }
    bool HasHttp() const { return services_.http != nullptr; }
    const std::string& NoSoundOutput() const { return services_.noSoundOutput; }
    std::shared_ptr<SoundSource> NewSoundSource(const SoundSource* copyFrom = nullptr);
    void UnloadUnusedAssets();
    // Null without a decoder or when the bytes are not a picture it reads within `limits`.
    // Decoded off the frame loop (a picture of millions of pixels takes tens of milliseconds).
    Task<std::shared_ptr<Texture>> DecodeImage(std::vector<std::uint8_t> bytes, PictureLimits limits);
    FrameWorker* Worker() const { return services_.worker; }
    std::size_t RequestsInFlight() const;
    const std::function<std::unique_ptr<VideoPlayer>()>& VideoPlayerMaker() const {
        return services_.newVideoPlayer;
    }

    // ---- what lives as long as the engine, across scenes
    // The one object of type T (a feature's store on the device, say), made by `make()` (which
    // returns a std::unique_ptr<T>) on first use and destroyed with the engine, after the tree.
    template <class T, class Make>
    T& Keep(Make&& make) {
        std::shared_ptr<void>& slot = kept_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<T>(std::forward<Make>(make)());
        return *static_cast<T*>(slot.get());
    }

    // ---- device facts
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    void SetScreenSize(int width, int height);
    // 1280 ÷ screen height × screen width, in floating point.
    float LayoutWidth() const;
    static constexpr float LayoutHeight = 1280.0f;
    // Local date and time formatted with "yyyy", "MM", "dd" (and "HH", "mm", "ss").
    std::string FormatLocalTime(std::string_view format) const;
    void SetFixedLocalTime(std::optional<std::time_t> t) { fixedTime_ = t; }
    // A random whole number in [min, max).
    int RandomRange(int min, int max);
    static std::string AppVersion();
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // Hands the address to the browser; false with the cause in `why` (when given) otherwise.
    bool OpenUrl(std::string_view url, std::string* why = nullptr);

    // ---- input from the host
    // Invokes operation `method` on the element named `elementName` in the active tree.
    // Only the operations the app names are accepted. False when nothing took it.
    bool SendMessage(std::string_view elementName, std::string_view method,
                     const std::optional<std::string>& arg);

    // ---- frame hooks
    // Step 1, after the clock: the audio output and microphone follow it.
    void AddClockHook(std::function<void()> hook) { clockHooks_.push_back(std::move(hook)); }
    // Step 4, before tasks resume: HTTP is polled here.
    void AddPollHook(std::function<void()> hook) { pollHooks_.push_back(std::move(hook)); }
    // Step 7: rendering.
    void AddRenderHook(std::function<void()> hook) { renderHooks_.push_back(std::move(hook)); }

    // Path (names from the scene root) of the element that received the last tap, or empty.
    const std::string& LastTapReceiver() const { return lastTapReceiver_; }
    std::int64_t TapsDispatched() const { return tapsDispatched_; }
    static std::string PathOf(const Element& element);

    // The topmost shown element taking taps at `point` (layout units, y up), or null.
    Element* HitTest(Vec2 point);
    // Taps the control bound to `key` as a finger on it would: of the shown controls bound to
    // the key, the topmost one whose tap a finger would reach (a mask above it takes the press,
    // as it takes taps); one scrolled out of its window is scrolled into view first. Returns
    // the control that took it, or null. The frame's input step presses one queued key.
    Element* PressKey(Key key);
    // While a key's press runs a control's tap handler: that key (a control bound to two keys,
    // as a speed's slower and faster steps, tells them apart); none for a finger's tap.
    std::optional<Key> KeyBeingPressed() const { return keyBeingPressed_; }

    // ---- redraws and idling (the desktop window)
    // With tracking on, each frame compares what the tree shows with the frame before.
    void SetRedrawTracking(bool on) { trackRedraws_ = on; }
    // True when what the screen shows may differ from what was last drawn; clears the mark.
    bool TakeRedraw() { return std::exchange(redraw_, false); }
    // For changes the tree cannot see: a texture rewritten in place.
    void MarkRedraw() { redraw_ = true; }
    // Seconds the app may sleep before a frame is due: 0 while anything moves or waits on a
    // frame (what the tree shows changed in the last QuietSeconds, input, a scene load, HTTP,
    // a playing sound, the microphone, a task waiting for a reply or the next frame); else the
    // seconds to the earliest timed wait, or infinity. Needs redraw tracking.
    double SecondsUntilFrameNeeded();
    // How long the tree must look the same before the app counts as idle: a component that
    // watches the clock in Update (a count-down) changes something at least this often.
    static constexpr double QuietSeconds = 2.0;
    // Runs the layout pass (label heights, stacks, grids) over the active tree, repeated while
    // a pass still moves something (a stack giving a label a new width changes its height),
    // so the tree is settled when it returns.
    void Layout();
    // Called by elements when something that layout reads changes; the next frame step lays out.
    void MarkLayoutChanged() { layoutChanged_ = true; }
    bool LayoutPending() const { return layoutChanged_; }
    // Layout passes run since the engine started (benchmarks and tests of the frame loop).
    std::int64_t LayoutPasses() const { return layoutPasses_; }
    // Called by elements: a shown flag or a parent changed (ActiveInTree() is asked again), or
    // components were added, removed or cloned (the frame's list of them is gathered again).
    void TreeChanged() { ++treeVersion_; }
    std::uint64_t TreeVersion() const { return treeVersion_; }
    void ComponentsChanged() { componentsChanged_ = true; }

    // For Element and Component: deferred destruction.
    void DeferDestroy(std::unique_ptr<Component> component);
    void DeferDestroy(std::unique_ptr<Element> element);

private:
    void CollectComponents(Element& element, std::vector<Component*>& out);
    // Every component of the tree in tree order, gathered again only after a change.
    const std::vector<Component*>& AllComponents();
    void RunStarts(const std::vector<Component*>& all);
    void StartComponent(Component& c);
    void DispatchInput();
    bool TapTakenByGui(Vec2 point);
    void DestroyPending();
    void LoadPendingScene();
    void LayoutElement(Element& element);
    float LabelHeight(Element& element);
    Element* HitTestElement(Element& element, Vec2 point, bool clippedOut);
    bool KeyTap(Element& control);
    void ScrollIntoView(const Element& control, Element& window);
    void Wheel(const TouchInput::WheelEvent& wheel);
    void TrackRedraw();

    EngineServices services_;
    FixedPermissions defaultPermissions_{true};
    std::unique_ptr<LoggingHostBridge> defaultHost_;
    RecordingUrlOpener defaultOpener_;
    ImmediateGui gui_;
    EstimatingTextMeasurer defaultMeasurer_;
    quillora::Files files_;
    quillora::Log log_;
    std::function<void(const std::string&)> wiringFault_ = [](const std::string&) { std::abort(); };
    FrameClock clock_;
    TouchInput input_;
    KeyInput keys_;
    bool trackRedraws_ = false;
    bool redraw_ = true;
    std::uint64_t drawnFingerprint_ = 0;
    double lastChangeTime_ = 0;
    // Before the tree, so that it goes after it: components may still use what is kept.
    std::map<std::type_index, std::shared_ptr<void>> kept_;
    std::unique_ptr<Element> root_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string sceneName_;
    std::optional<std::string> pendingScene_;
    std::function<void(const std::string&)> sceneListener_;
    std::vector<std::unique_ptr<Component>> deadComponents_;
    std::vector<std::unique_ptr<Element>> deadElements_;
    std::vector<std::function<void()>> clockHooks_;
    std::vector<std::function<void()>> pollHooks_;
    std::vector<std::function<void()>> renderHooks_;
    std::string lastTapReceiver_;
    std::int64_t tapsDispatched_ = 0;
    std::optional<Key> keyBeingPressed_;
    int screenWidth_;
    int screenHeight_;
    int targetFrameRate_ = 60;
    bool quitRequested_ = false;
    std::optional<std::time_t> fixedTime_;
    std::mt19937 random_{12345};
    Element* dragElement_ = nullptr;
    std::chrono::steady_clock::time_point frameStart_ = std::chrono::steady_clock::now();
    bool layoutChanged_ = true;
    std::uint64_t treeVersion_ = 1;
    bool componentsChanged_ = true;
    std::vector<Component*> components_;
    std::int64_t layoutPasses_ = 0;
};

}  // namespace quillora
