#pragma once
// How long each piece of speech is, without making its file: the catalog places the sentences
// in the whole-lesson and the slow readings with these. A length is known from a table made
// when the service is built (for the sample content), or from a synthesis this process already
// ran; anything else is synthesised once and remembered. A table line is
// "<key>\t<samples>\t<rate>\t<speech begins>\t<speech ends>", the key a hash of what is said, in
// which voice and at which pace, so a changed text never takes an old length.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/media_cache.hpp"

namespace quillora::services {

// A synthesised reading: its samples, and where in them the voice is heard (the synthesiser
// leaves a fifth of a second of silence at either end).
struct SpeechLength {
    std::int64_t samples = 0;
    int rate = 0;
    std::int64_t speechBegin = 0;
    std::int64_t speechEnd = 0;
};

// Where the voice of each segment is heard in a job's file, in whole milliseconds from its start
// (begin inclusive, end exclusive): the file's lead-in and pauses as MediaCache lays them down.
struct SegmentTime {
    std::int64_t beginMs = 0;
    std::int64_t endMs = 0;
};
std::vector<SegmentTime> SegmentTimes(const MediaJob& job, const std::vector<SpeechLength>& lengths);
// Where the voice is heard in a reading: from a little before the first sample that is not
// near silence to a little after the last.
SpeechLength MeasureSpeech(const std::vector<std::int16_t>& samples, int rate);

class SpeechLengths {
public:
    static SpeechLengths& Shared();

    // Adds the lengths of a table file; false (and nothing added) when it cannot be read. A line
    // that is not a length is skipped.
    bool LoadTable(const std::filesystem::path& file);
    // The table made at build time for the sample content, once per process (a missing one is
    // no fault: the lengths are then synthesised).
    void LoadBuiltTable();
    // For the tool that makes that table: it times the content afresh.
    void IgnoreBuiltTable();
    std::optional<SpeechLength> Of(const SpeechSegment& segment, std::string* error);
    // Every length known, as a table.
    std::string Table() const;
    std::size_t Synthesised() const;

    static std::string Key(const SpeechSegment& segment);

private:
    mutable std::mutex mutex_;
    std::map<std::string, SpeechLength, std::less<>> known_;
    std::size_t synthesised_ = 0;
    bool builtTableLoaded_ = false;
};

}  // namespace quillora::services
