/*
 * Reads the options and runs the app headless or in a window. Headless without control, it plays a
 * fixed number of frames and prints scene changes; with control, standard input drives it line by
 * line and frames run only when a command steps them. A window under control keeps its own frame
 * loop and answers waiting commands in a hook on each frame. Both control modes use
 * ControlChannel, and standard output then carries its replies.
 */
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/control_channel.hpp"
#include "desktop/run_desktop.hpp"
#include "platform/core/engine.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/screenshot_command.hpp"
#include "runtime/app_options.hpp"
#include "runtime/app_runtime.hpp"

using namespace quillora;

namespace {

int RunHeadless(const AppOptions& options) {
    AppRuntime runtime(options);
    Engine& engine = runtime.TheEngine();
    // Under control these lines would mix with the JSON replies, so they are printed only without
    // it.
    if (!options.control) {
        engine.OnSceneChanged([](const std::string& name) {
            std::printf("scene %s\n", name.c_str());
            std::fflush(stdout);
        });
    }
    engine.LoadScene("TitleLoading");
    if (!options.control) std::printf("scene %s\n", engine.SceneName().c_str());
    if (options.openUrl) engine.SendMessage("UrlReceiver", "OnOpenUrl", *options.openUrl);

    if (!options.control) {
        // Matches the default frame length of 1/30 s: 2.5 seconds become 75 frames, run without
        // waiting for real time.
        const int frames = static_cast<int>(options.seconds * 30);
        for (int i = 0; i < frames && !engine.QuitRequested(); ++i)
            engine.Step(ControlChannel::DefaultFrameSeconds);
        return 0;
    }
    ControlChannel channel(engine);
    // Screenshots without a display: the same renderer as the window, drawing on request.
    Renderer renderer(engine, FindAssetsDir());
    channel.AddCommand("screenshot",
                       [&renderer](const std::string& json) { return ScreenshotCommand(renderer, json); });
    std::string line;
    // The end of the input stops the app just as "quit" does.
    while (!channel.QuitRequested() && !engine.QuitRequested() && std::getline(std::cin, line)) {
        // A blank line gets no reply, so a driver must not wait for one.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Flushed each time because a driver on a pipe may wait for this answer before it sends
        // more.
        std::cout << channel.Handle(line) << "\n" << std::flush;
    }
    return 0;
}

// The window driven through the same control channel as the headless app (tools and
// benchmarks measure the desktop this way): commands are read from standard input between
// frames, without blocking, and each answered on standard output.
int RunWindow(const AppOptions& options) {
    if (!options.control) return RunDesktop(options);
    std::unique_ptr<ControlChannel> channel;
    std::string pending;
    bool inputOpen = true;
    DesktopHooks hooks;
    hooks.onFrame = [&](Engine& engine, DesktopWindow&, std::int64_t) {
        // Made on the first frame, as the engine is first available here.
        if (!channel) channel = std::make_unique<ControlChannel>(engine);
        pollfd input{0, POLLIN, 0};
        // A timeout of 0 makes poll return at once, so the frame is not held up; the loop takes
        // all input already waiting.
        while (inputOpen && poll(&input, 1, 0) > 0) {
            char chunk[4096];
            const ssize_t n = read(0, chunk, sizeof chunk);
            // End of input or a read error stops the reading, while the window goes on.
            if (n <= 0) {
                inputOpen = false;
                break;
            }
            pending.append(chunk, static_cast<std::size_t>(n));
        }
        // A read can end in the middle of a command; the part after the last newline stays in
        // pending until a later frame brings the rest.
        for (std::size_t nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cout << channel->Handle(line) << "\n" << std::flush;
            if (channel->QuitRequested()) return false;
        }
        return true;
    };
    return RunDesktop(options, &hooks);
}

}  // namespace

int main(int argc, char** argv) {
    AppOptions options = ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n%s", options.error.c_str(), AppUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(AppUsage(), stdout);
        return 0;
    }
    if (options.openUrlFromInput) {
        std::string link;
        // Takes just the first line, so in a headless run under control the lines after it are
        // still there as commands.
        std::getline(std::cin, link);
        if (!link.empty() && link.back() == '\r') link.pop_back();
        if (link.empty()) {
            std::fprintf(stderr, "--open-url -: no link on standard input\n");
            return 2;
        }
        options.openUrl = std::move(link);
    }
    return options.headless ? RunHeadless(options) : RunWindow(options);
}
