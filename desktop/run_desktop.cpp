#include "desktop/run_desktop.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/deep_link_socket.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/quiet_sound_library.hpp"
#include "desktop/sdl_audio_output.hpp"
#include "desktop/sdl_microphone.hpp"
#include "platform/core/engine.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/renderer.hpp"
#include "runtime/app_runtime.hpp"

namespace quillora {

namespace {

// The video drivers that show a window someone can see: X11 when DISPLAY is set, Wayland when
// WAYLAND_DISPLAY is. Left to itself SDL falls back to its offscreen driver and runs a window
// nobody sees; SDL_VIDEODRIVER, when set, still chooses (tests use the offscreen driver).
std::string DisplayDrivers() {
    std::string drivers;
    auto has = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (has("DISPLAY")) drivers = "x11";
    if (has("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

// SDL for the lifetime of the app; audio is optional.
struct SdlSession {
    bool video = false;
    bool audio = false;
    std::string videoError;
    std::string audioError;
    SdlSession() {
        // Mouse and touch are both fingers already: no synthesised copies of either.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Frames are drawn in software already: the window takes them as they are, with no
        // OpenGL context behind its surface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (chosen == nullptr || *chosen == '\0') {
            const std::string drivers = DisplayDrivers();
            if (drivers.empty()) {
                videoError = "neither DISPLAY nor WAYLAND_DISPLAY is set";
                return;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        video = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!video) {
            videoError = SDL_GetError();
            return;
        }
        // The sound library's complaints about missing devices stay off the terminal.
        QuietSoundLibrary();
        audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!audio) audioError = SDL_GetError();
    }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

// The frame time the engine is stepped with: real time, but a stall (a dragged window, a
// suspended laptop) counts as a third of a second at most.
constexpr double MaxFrameSeconds = 1.0 / 3.0;
// While nothing moves the loop sleeps until an event or the next timer, but wakes at least this
// often: links from other launches arrive over a socket the event queue does not see, and a
// component may watch the clock in its Update.
constexpr double MaxIdleSeconds = 0.25;

}  // namespace

int RunDesktop(const AppOptions& options, const DesktopHooks* hooks) {
    std::string socketProblem;
    const std::filesystem::path socketPath = DeepLinkSocketPath(socketProblem);
    if (!socketPath.empty()) {
        std::string answer;
        if (options.openUrl) {
            switch (HandOverDeepLink(socketPath, *options.openUrl, answer)) {
                case HandOver::Delivered:
                    std::printf("link handed to the running app\n");
                    return 0;
                case HandOver::Refused:
                    std::fprintf(stderr, "the running app refused the link: %s\n", answer.c_str());
                    return 1;
                case HandOver::NoRunningApp:
                    break;
            }
        } else if (DeepLinkListenerRunning(socketPath)) {
            std::printf("Quillora is already running\n");
            return 0;
        }
    }

    SdlSession sdl;
    if (!sdl.video) {
        std::fprintf(stderr, "no display: use --headless or make screenshots\n");
        if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver != nullptr)
            std::fprintf(stderr, "video driver %s: %s\n", driver, sdl.videoError.c_str());
        return 1;
    }

    // Devices first: the engine refers to them to the end.
    std::vector<std::pair<std::string, std::string>> notes;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<SdlMicrophone> microphone;
    CapturePermissions capturePermissions;
    BrowserUrlOpener browser;
    AppDevices devices;
    devices.urlOpener = &browser;
    if (sdl.audio) {
        DesktopAudioOutput output = OpenDesktopAudioOutput();
        audio = std::move(output.output);
        const std::string& outputProblem = output.problem;
        std::string captureProblem;
        const bool capture = !options.micWav && SdlMicrophone::CanOpenCaptureDevice(&captureProblem);
        if (capture) microphone = std::make_unique<SdlMicrophone>();
        if (!outputProblem.empty() && !capture && !options.micWav) {
            // The usual case without sound hardware: one line for both.
            notes.emplace_back(
                "sound", "no device (" + outputProblem + "): sounds play silently, recordings are silent");
        } else {
            if (outputProblem.empty()) {
                notes.emplace_back("sound", output.device);
            } else {
                notes.emplace_back("sound", "no output device (" + outputProblem + "): sounds play silently");
            }
            if (capture) {
                notes.emplace_back("microphone", "default capture device, 8000 Hz mono");
            } else if (!options.micWav) {
                notes.emplace_back("microphone", "none (" + captureProblem + "): recordings are silent");
            }
        }
        devices.audio = audio.get();
        devices.microphone = microphone.get();
        devices.noSoundOutput = outputProblem;
        // The video's sound goes to the device the app's own sounds found; with SDL's silent
        // drivers (tests) there is none, and the player library is not let probe for one.
        const char* driver = SDL_GetCurrentAudioDriver();
        const std::string_view driverName = driver != nullptr ? driver : "";
        devices.videoSound = outputProblem.empty() && driverName != "dummy" && driverName != "disk";
    } else {
        notes.emplace_back("sound",
                           "none (" + sdl.audioError + "): sounds play silently, recordings are silent");
        devices.noSoundOutput = sdl.audioError.empty() ? "no audio" : sdl.audioError;
    }
    // Without audio no capture device opens, so the permission is refused, as it should be.
    if (options.micPermission) devices.permissions = &capturePermissions;

    devices.videoPictures = true;
    AppRuntime runtime(options, devices);
    Engine& engine = runtime.TheEngine();
    for (const auto& [topic, text] : notes) engine.Log().Write(topic, text);
    Renderer renderer(engine, FindAssetsDir());

    std::unique_ptr<DeepLinkServer> links;
    if (!socketPath.empty()) {
        std::string error;
        links = DeepLinkServer::Listen(
            socketPath,
            [&engine](const std::string& url) { engine.SendMessage("UrlReceiver", "OnOpenUrl", url); },
            error);
        if (!links) engine.Log().Write("links", "those of other launches are not taken: " + error);
    } else {
        engine.Log().Write("links", "those of other launches are not taken: " + socketProblem);
    }

    std::string error;
    std::unique_ptr<DesktopWindow> window = DesktopWindow::Open(engine, renderer, error);
    if (!window) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window->Window(), &w, &h);
        engine.Log().Write("window", std::string(SDL_GetCurrentVideoDriver()) + ", " + std::to_string(w) +
                                         "x" + std::to_string(h) + " pixels");
    }
    engine.LoadScene("TitleLoading");
    if (options.openUrl) engine.SendMessage("UrlReceiver", "OnOpenUrl", *options.openUrl);

    // Redraws only when the tree or the window changed; sleeps while nothing moves.
    engine.SetRedrawTracking(true);
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto seconds = [ticksPerSecond](Uint64 from, Uint64 to) {
        return static_cast<double>(to - from) / ticksPerSecond;
    };
    Uint64 last = SDL_GetPerformanceCounter();
    for (std::int64_t frame = 0;; ++frame) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        if (hooks != nullptr && hooks->onFrame && !hooks->onFrame(engine, *window, frame)) break;
        if (!window->PumpEvents()) break;
        if (links) links->Poll();
        const double elapsed = seconds(last, frameStart);
        last = frameStart;
        engine.Step(static_cast<float>(frame == 0 ? 0.0 : std::min(elapsed, MaxFrameSeconds)));
        if (engine.QuitRequested()) break;
        if (engine.TakeRedraw() || window->NeedsPresent()) window->Present();

        const double period = 1.0 / std::clamp(engine.TargetFrameRate(), 1, 240);
        const double due = engine.SecondsUntilFrameNeeded();
        const double spent = seconds(frameStart, SDL_GetPerformanceCounter());
        if (due <= period) {
            const double wait = period - spent;
            if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000));
        } else {
            const double sleep = std::min(due, MaxIdleSeconds) - spent;
            if (hooks != nullptr && hooks->onIdle) hooks->onIdle(sleep);
            if (sleep > 0.0005) window->WaitForEvent(static_cast<int>(std::ceil(sleep * 1000)));
        }
    }
    return 0;
}

}  // namespace quillora
