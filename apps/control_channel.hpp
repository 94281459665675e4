#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillora {

class Engine;
class Element;

// The headless app's control channel: one JSON command per line in, one JSON line out.
// Points (tap_at, drag deltas, rect) are layout units with the origin at the top-left corner
// of the screen and y growing downwards.
class ControlChannel {
public:
    explicit ControlChannel(Engine& engine);

    // Answers one command line; never throws.
    std::string Handle(std::string_view line);
    bool QuitRequested() const { return quit_; }

    // Extra commands that a later layer provides (the renderer's "screenshot").
    using Extension = std::function<std::string(const std::string& commandJson)>;
    void AddCommand(std::string name, Extension handler);

    static constexpr float DefaultFrameSeconds = 1.0f / 30.0f;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    bool quit_ = false;
};

// The element tree as the "tree" command answers it (exposed for tests).
std::string ElementTreeJson(Engine& engine);

}  // namespace quillora
