#pragma once
// Speech files are made on first request and kept on disk. A file is named after a hash of
// what it says and in which voices, so a change to the content makes a new file instead of
// serving a stale one. Concurrent first requests for one file make it once; the file is
// written under a temporary name and renamed, so no reader ever sees half a file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillora::services {

struct SpeechSegment {
    std::string text;
    std::string voice;
    // How long the reading takes against the voice's own pace (140: a slow reading).
    int pacePercent = 100;
};

// What one MP3 file holds: a beat of silence, then the segments in order with a pause between
// them.
struct MediaJob {
    std::vector<SpeechSegment> segments;
    int pauseMs = 0;
};

// A beat of silence before the first segment of every file: some decoders and players clip the
// very start.
inline constexpr int kMediaLeadInMs = 120;
// Samples of `ms` milliseconds at `rate`, as files are laid down.
constexpr std::int64_t SamplesOfMs(std::int64_t ms, int rate) { return ms * rate / 1000; }

class MediaCache {
public:
    explicit MediaCache(std::filesystem::path directory);

    // The MP3 bytes of the job, made and stored first if they are not on disk yet.
    std::optional<std::string> Get(const MediaJob& job, std::string* error);

    std::filesystem::path PathFor(const MediaJob& job) const;
    const std::filesystem::path& Directory() const { return directory_; }

private:
    std::optional<std::string> Make(const MediaJob& job, const std::filesystem::path& target,
                                    std::string* error);

    std::filesystem::path directory_;
    // Striped locks: two first requests for one file take the same lock; different files
    // rarely share one, and the synthesiser serialises anyway.
    std::array<std::mutex, 32> locks_;
};

std::string HexOf(const std::string& bytes);

}  // namespace quillora::services
