#pragma once

#include <memory>

#include "runtime/app_options.hpp"

namespace quillora {

class Engine;
class AudioOutput;
class Microphone;
class Permissions;
class UrlOpener;

// Devices a kind of run brings along (the desktop's SDL audio and microphone); those left
// null get the headless back ends: null output, WAV-fed or no microphone, fixed permission.
struct AppDevices {
    AudioOutput* audio = nullptr;
    Microphone* microphone = nullptr;
    Permissions* permissions = nullptr;
    // Where the menu's web page opens (the desktop's browser); left null, addresses are only
    // kept.
    UrlOpener* urlOpener = nullptr;
    // The video player draws its pictures (a window shows them) and plays its sound (there is an
    // output device); headless runs have neither, but states, positions and lengths are real.
    bool videoPictures = false;
    bool videoSound = false;
    // Why the app's sounds cannot be heard (the window's output device is missing), or empty.
    std::string noSoundOutput;
};

// The engine with the back ends of one kind of run.
class AppRuntime {
public:
    explicit AppRuntime(const AppOptions& options, AppDevices devices = {});
    ~AppRuntime();
    Engine& TheEngine();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace quillora
