#include "tests/support/test_engine.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quillora::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestEngine::TestEngine(EngineServices services, int width, int height) {
    engine = std::make_unique<Engine>(std::move(services), Files(dir.Path() / "data", dir.Path() / "cache"),
                                      width, height);
    engine->Log().SetEcho(false);
}

void TestEngine::Step(int frames, float dt) {
    for (int i = 0; i < frames; ++i) engine->Step(dt);
}

}  // namespace quillora::testing
