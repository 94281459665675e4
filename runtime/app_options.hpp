#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

struct AppOptions {
    bool headless = false;
    bool control = false;
    std::optional<std::string> openUrl;
    // --open-url -: the link comes as one line on standard input, which keeps its token out of
    // the process list (make run starts the app this way).
    bool openUrlFromInput = false;
    std::optional<std::string> micWav;
    int screenWidth = 720;
    int screenHeight = 1280;
    bool micPermission = true;
    double seconds = 8;  // headless without control: how long the start-up runs
    bool help = false;
    std::string error;
};

// Parses the command line; unknown options leave an error text.
AppOptions ParseAppOptions(const std::vector<std::string>& args);
const char* AppUsage();

}  // namespace quillora
