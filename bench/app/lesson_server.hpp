#pragma once

// A lesson service, media store and scorer for the app benchmarks, on a free port of
// 127.0.0.1: lesson "rows<N>" has one module of N dialogue rows, each with its own MP3 of
// 3 to 6.2 s of 16 kHz mono at 40 kbit/s (what the reference backend makes), 4.6 s on average;
// "rows<N>-<format>" the same rows with clips in one of the formats lesson services serve
// (ClipFormats: "16m32", "22m64", "44s128").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillora::bench {

// A shape of MP3 clip: sampling rate, channels and bit rate, and its name in lesson ids.
struct ClipFormat {
    const char* name;
    int rate;
    int channels;
    int kbps;
};
// 16 kHz mono 32 kbit/s, 22.05 kHz mono 64 kbit/s, 44.1 kHz stereo 128 kbit/s.
const std::vector<ClipFormat>& ClipFormats();

// The rows' clips: 16 kHz mono MP3s (or `format`), `count` of them, lengths spread over 3 to
// 6.2 s.
std::vector<std::vector<std::uint8_t>> LessonClips(int count = 8);
std::vector<std::vector<std::uint8_t>> LessonClips(const ClipFormat& format, int count = 8);
// The reply bodies of a lesson of `rows` rows whose audio lies under `mediaBase`.
std::string LessonHeaderJson(const std::string& lessonId);
std::string LessonModuleJson(int rows, const std::string& mediaBase);
// The text of row `index` (from 0; its sentence no is index + 1).
std::string LessonRowText(int index);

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
