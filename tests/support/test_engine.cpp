/*
 * Builds the engine that tests run in-process, with the services it uses and private directories
 * for its files. SceneServices and HttpServices fill the service table with pointers to objects
 * the test owns, so those must outlive the engine. TestEngine puts data and cache under its
 * TempDir, lays the tour markers, and moves on when Step is called.
 */
#include "tests/support/test_engine.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "guide/first_help_ctrl.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/http/http.hpp"

namespace quillora::testing {

EngineServices SceneServices(HttpClient& http, AudioOutput& audio, Permissions& permissions,
                             Microphone* microphone) {
    EngineServices services;
    services.http = &http;
    services.audio = &audio;
    services.permissions = &permissions;
    services.microphone = microphone;
    // The source passed in is ignored; each new one is registered with `audio`, which is held by
    // reference.
    services.newSoundSource = [&audio](const SoundSource*) {
        auto source = std::make_shared<SoundSource>();
        audio.Register(source);
        return source;
    };
    services.requestsInFlight = [&http] { return http.InFlight(); };
    return services;
}

EngineServices HttpServices(HttpClient& http) {
    EngineServices services;
    services.http = &http;
    return services;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteTourMarker(const std::filesystem::path& dataDir) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, ec);
    // Each main screen has its own marker.
    for (const char* name : {FirstHelpCtrl::LessonMarker, FirstHelpCtrl::EveryDayMarker}) {
        std::ofstream(dataDir / name) << " \n";
    }
}

TestEngine::TestEngine(EngineServices services, int width, int height) {
    // `dir` is declared before `engine`, so it exists first and is removed after the engine is
    // destroyed.
    engine = std::make_unique<Engine>(std::move(services), Files(dir.Path() / "data", dir.Path() / "cache"),
                                      width, height);
    engine->Log().SetEcho(false);
    WriteTourMarker(engine->Files().DataDir());
}

void TestEngine::RemoveTourMarker() {
    std::error_code ec;
    for (const char* name : {FirstHelpCtrl::LessonMarker, FirstHelpCtrl::EveryDayMarker}) {
        // A marker that is already gone is no error.
        std::filesystem::remove(engine->Files().DataDir() / name, ec);
    }
}

void TestEngine::Step(int frames, float dt) {
    // `dt` is the time of one frame: Step(30) advances by about one second.
    for (int i = 0; i < frames; ++i) engine->Step(dt);
}

}  // namespace quillora::testing
