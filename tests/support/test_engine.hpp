#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.hpp"

namespace quillora::testing {

// A private temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An engine on a virtual clock with private data and cache directories.
struct TestEngine {
    explicit TestEngine(EngineServices services = {}, int width = 720, int height = 1280);
    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }
    // Runs `frames` frames of 1/30 s.
    void Step(int frames = 1, float dt = 1.0f / 30.0f);

    TempDir dir;
    std::unique_ptr<Engine> engine;
};

}  // namespace quillora::testing
