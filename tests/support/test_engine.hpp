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

// Lays down the first-use marker in `dataDir` (made if missing): the guided tour then stays
// closed, as for a learner who has seen it. Tests that are not about the tour want this.
void WriteTourMarker(const std::filesystem::path& dataDir);

// The services of a scene test: `http`, `audio` (each new sound source registered with it),
// `permissions` and `microphone` (null: none).
EngineServices SceneServices(HttpClient& http, AudioOutput& audio, Permissions& permissions,
                             Microphone* microphone);

// The services of a test that needs nothing of the device but `http`.
EngineServices HttpServices(HttpClient& http);

// An engine on a virtual clock with private data and cache directories. The first-use marker
// is laid down, so the guided tour does not cover the screen; tests of the tour remove it.
struct TestEngine {
    explicit TestEngine(EngineServices services = {}, int width = 720, int height = 1280);
    // Back to a first use: the next main scene opens the guided tour.
    void RemoveTourMarker();
    Engine& operator*() { return *engine; }
    Engine* operator->() { return engine.get(); }
    // Runs `frames` frames of 1/30 s.
    void Step(int frames = 1, float dt = 1.0f / 30.0f);

    TempDir dir;
    std::unique_ptr<Engine> engine;
};

}  // namespace quillora::testing
