#include "desktop/run_desktop.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop/deep_link_socket.hpp"
#include "desktop/desktop_window.hpp"
#include "desktop/sdl_audio_output.hpp"
#include "desktop/sdl_microphone.hpp"
#include "platform/core/engine.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/renderer.hpp"
#include "runtime/app_runtime.hpp"

namespace quillora {

namespace {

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
        video = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!video) videoError = SDL_GetError();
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
        std::fprintf(stderr, "no display for the window (%s); try --headless\n", sdl.videoError.c_str());
        return 1;
    }

    // Devices first: the engine refers to them to the end.
    std::vector<std::string> notes;
    std::unique_ptr<AudioOutput> audio;
    std::unique_ptr<SdlMicrophone> microphone;
    CapturePermissions capturePermissions;
    AppDevices devices;
    if (sdl.audio) {
        Log deviceLog;
        deviceLog.SetEcho(false);
        audio = OpenDesktopAudioOutput(deviceLog);
        for (auto& line : deviceLog.TakeLines()) notes.push_back(std::move(line));
        std::string why;
        if (!options.micWav) {
            if (SdlMicrophone::CanOpenCaptureDevice(&why)) {
                microphone = std::make_unique<SdlMicrophone>();
                notes.push_back("microphone: default capture device, 8000 Hz mono");
            } else {
                notes.push_back("no microphone (" + why + "): recordings are silent");
            }
        }
        devices.audio = audio.get();
        devices.microphone = microphone.get();
    } else {
        notes.push_back("no audio (" + sdl.audioError + "): sounds play silently, no microphone");
    }
    // Without audio no capture device opens, so the permission is refused, as it should be.
    if (options.micPermission) devices.permissions = &capturePermissions;

    AppRuntime runtime(options, devices);
    Engine& engine = runtime.TheEngine();
    for (const auto& line : notes) engine.Log().Write(line);
    Renderer renderer(engine, FindAssetsDir());

    std::unique_ptr<DeepLinkServer> links;
    if (!socketPath.empty()) {
        std::string error;
        links = DeepLinkServer::Listen(
            socketPath,
            [&engine](const std::string& url) { engine.SendMessage("UrlReceiver", "OnOpenUrl", url); },
            error);
        if (!links) engine.Log().Write("deep links from other launches are not taken: " + error);
    } else {
        engine.Log().Write("deep links from other launches are not taken: " + socketProblem);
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
        engine.Log().Write("window: " + std::string(SDL_GetCurrentVideoDriver()) + ", " + std::to_string(w) +
                           "x" + std::to_string(h) + " pixels");
    }
    engine.LoadScene("TitleLoading");
    if (options.openUrl) engine.SendMessage("UrlReceiver", "OnOpenUrl", *options.openUrl);

    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    for (std::int64_t frame = 0;; ++frame) {
        const Uint64 frameStart = SDL_GetPerformanceCounter();
        if (hooks != nullptr && hooks->onFrame && !hooks->onFrame(engine, *window, frame)) break;
        if (!window->PumpEvents()) break;
        if (links) links->Poll();
        const double elapsed = static_cast<double>(frameStart - last) / ticksPerSecond;
        last = frameStart;
        engine.Step(static_cast<float>(frame == 0 ? 0.0 : std::min(elapsed, MaxFrameSeconds)));
        if (engine.QuitRequested()) break;
        window->Present();

        const int fps = std::clamp(engine.TargetFrameRate(), 1, 240);
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / ticksPerSecond;
        const double wait = 1.0 / fps - spent;
        if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000));
    }
    return 0;
}

}  // namespace quillora
