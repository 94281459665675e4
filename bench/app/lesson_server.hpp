#pragma once

// A lesson service, media store and scorer for the app benchmarks, on a free port of
// 127.0.0.1: lesson "rows<N>" has one module of N dialogue rows, each with its own MP3 of
// 3 to 6.2 s of 16 kHz mono at 40 kbit/s (what the reference backend makes), 4.6 s on average.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillora::bench {

// The rows' clips: 16 kHz mono MP3s, `count` of them, lengths spread over 3 to 6.2 s.
std::vector<std::vector<std::uint8_t>> LessonClips(int count = 8);
// The reply bodies of a lesson of `rows` rows whose audio lies under `mediaBase`.
std::string LessonHeaderJson(const std::string& lessonId);
std::string LessonModuleJson(int rows, const std::string& mediaBase);

class LessonServer {
public:
    LessonServer();
    ~LessonServer();
    LessonServer(const LessonServer&) = delete;
    LessonServer& operator=(const LessonServer&) = delete;

    int Port() const;
    std::string Base() const;  // "http://127.0.0.1:<port>/"

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::bench
