#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/app_options.hpp"
#include "apps/app_runtime.hpp"
#include "apps/control_channel.hpp"
#include "platform/core/engine.hpp"

using namespace quillora;

namespace {

int RunHeadless(const AppOptions& options) {
    AppRuntime runtime(options);
    Engine& engine = runtime.TheEngine();
    if (!options.control) {
        engine.OnSceneChanged([](const std::string& name) { std::printf("scene %s\n", name.c_str()); std::fflush(stdout); });
    }
    engine.LoadScene("TitleLoading");
    if (!options.control) std::printf("scene %s\n", engine.SceneName().c_str());
    if (options.openUrl) engine.SendMessage("UrlReceiver", "OnOpenUrl", *options.openUrl);

    if (!options.control) {
        const int frames = static_cast<int>(options.seconds * 30);
        for (int i = 0; i < frames && !engine.QuitRequested(); ++i) engine.Step(ControlChannel::DefaultFrameSeconds);
        return 0;
    }
    ControlChannel channel(engine);
    std::string line;
    while (!channel.QuitRequested() && !engine.QuitRequested() && std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << channel.Handle(line) << "\n" << std::flush;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const AppOptions options = ParseAppOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n%s", options.error.c_str(), AppUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(AppUsage(), stdout);
        return 0;
    }
    // Until the desktop window lands, every run is headless.
    return RunHeadless(options);
}
