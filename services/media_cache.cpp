/*
 * Turns a job of voiced text segments into MP3 bytes, from disk when the job's file is already
 * there. Get derives the file name through PathFor and JobKey, tries a plain read, then takes a
 * striped lock and reads again before handing over to Make. Make joins the synthesised segments
 * into one sample buffer, encodes it and renames the finished file into place. A failed step gives
 * an empty optional and leaves nothing under the final name, so the next request tries again.
 */
#include "services/media_cache.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>

#include "services/learner_store.hpp"
#include "services/mp3_encoder.hpp"
#include "services/speech_synth.hpp"

namespace quillora::services {
namespace {

// Bump when the way files are made changes (encoder settings, pauses), to retire old files.
constexpr const char* kFormatVersion = "quillora-media-2";

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    return bytes.str();
}

// The key covers the format version, the pause and the segments in order. A segment at pace 140
// adds "pace 140", its voice and its text, split by tabs. kMediaLeadInMs is not in the key, so a
// new lead-in needs a new kFormatVersion, or old files keep being served.
std::string JobKey(const MediaJob& job) {
    std::string description = kFormatVersion;
    description += "\npause " + std::to_string(job.pauseMs) + "\n";
    for (const auto& segment : job.segments) {
        // The voice's own pace leaves the key as it was before paces were made.
        if (segment.pacePercent != 100) description += "pace " + std::to_string(segment.pacePercent) + "\t";
        description += segment.voice + "\t" + segment.text + "\n";
    }
    return HexOf(Sha256(description));
}

}  // namespace

std::string HexOf(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The byte has to be unsigned: a negative char would shift to a negative index. 0xAF splits
    // into 10 and 15 and gives "af".
    for (unsigned char byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

MediaCache::MediaCache(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::filesystem::path MediaCache::PathFor(const MediaJob& job) const {
    return directory_ / (JobKey(job) + ".mp3");
}

std::optional<std::string> MediaCache::Get(const MediaJob& job, std::string* error) {
    const auto target = PathFor(job);
    if (auto bytes = ReadWhole(target)) return bytes;

    const auto stripe = std::hash<std::string>{}(target.filename().string()) % locks_.size();
    std::lock_guard lock(locks_[stripe]);
    // Someone else may have made it while this request waited for the lock.
    if (auto bytes = ReadWhole(target)) return bytes;
    return Make(job, target, error);
}

// Get calls this with the job's stripe locked, and the lock stays held through synthesis, encoding
// and the write.
std::optional<std::string> MediaCache::Make(const MediaJob& job, const std::filesystem::path& target,
                                            std::string* error) {
    if (job.segments.empty()) {
        if (error) *error = "nothing to say";
        return std::nullopt;
    }
    Pcm all;
    for (std::size_t i = 0; i < job.segments.size(); ++i) {
        const SpeechSegment& segment = job.segments[i];
        auto pcm = SpeechSynth::Shared().Synthesize(segment.text, segment.voice, error, segment.pacePercent);
        if (!pcm) return std::nullopt;
        if (i == 0) {
            all.sampleRate = pcm->sampleRate;
            // At 16000 Hz the 120 ms lead-in is 1920 zero samples. Later segments put the pause
            // before themselves, so the file does not end in one.
            all.samples.assign(static_cast<std::size_t>(SamplesOfMs(kMediaLeadInMs, all.sampleRate)), 0);
        } else if (pcm->sampleRate != all.sampleRate) {
            // The three voices all speak at 16 kHz; a mismatch means a voice was swapped.
            if (error) *error = "voices with different sample rates in one file";
            return std::nullopt;
        } else {
            all.samples.insert(all.samples.end(),
                               static_cast<std::size_t>(SamplesOfMs(job.pauseMs, all.sampleRate)), 0);
        }
        all.samples.insert(all.samples.end(), pcm->samples.begin(), pcm->samples.end());
    }
    auto mp3 = EncodeMp3(all.samples, all.sampleRate, error);
    if (!mp3) return std::nullopt;

    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    // The locks only reach within this process. Process id and counter together keep two writers
    // off the same temporary file.
    static std::atomic<unsigned> counter{0};
    const auto temporary = directory_ / (target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                                         "-" + std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mp3->data()), static_cast<std::streamsize>(mp3->size()));
        // Closing flushes what is still buffered, so the test below sees late write errors too.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            if (error) *error = "cannot write " + temporary.string();
            return std::nullopt;
        }
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        if (error) *error = "cannot store " + target.string();
        return std::nullopt;
    }
    return std::string(mp3->begin(), mp3->end());
}

}  // namespace quillora::services
