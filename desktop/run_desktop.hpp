#pragma once

#include <cstdint>
#include <functional>

#include "runtime/app_options.hpp"

namespace quillora {

class Engine;
class DesktopWindow;

// For tests and tools driving the window: called at the start of every frame, before the
// window's events are read; returning false closes the app as if the window were closed.
struct DesktopHooks {
    std::function<bool(Engine&, DesktopWindow&, std::int64_t frame)> onFrame;
    // Called when the loop is about to sleep while nothing moves, with the planned seconds.
    std::function<void(double seconds)> onIdle;
};

// The desktop app: hands a deep link to an app already running and exits, or opens the
// window with real audio and runs frames until the learner closes it. Returns the exit status.
int RunDesktop(const AppOptions& options, const DesktopHooks* hooks = nullptr);

}  // namespace quillora
