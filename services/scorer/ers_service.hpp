#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/scorer/media_store.hpp"
#include "services/scorer/result_picture.hpp"
#include "services/scorer/scorer.hpp"

namespace quillora::scorer {

struct ErsOptions {
    std::filesystem::path dataDir;                // recordings and pictures live under dataDir/ers/
    std::string publicBaseUrl;                    // e.g. "http://127.0.0.1:8780/", for AudioUrl/ImageUrl
    std::function<void(const std::string&)> log;  // one line per request, called from the
                                                  // server's worker threads, possibly at once
};

// An HTTP reply, independent of the server library.
struct ErsReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

// The scoring service behind POST /api/ERS: checks the request, scores the recording
// against the sentence, keeps the recording and draws the result picture for 7 days, and
// answers with the result record. Thread-safe; the model is loaded once, in CreateErsService.
class ErsService {
public:
    static constexpr double MaxSeconds = 600.0;
    static constexpr std::size_t MaxBodyBytes = 64u << 20;

    ErsService(const ErsOptions& options, std::unique_ptr<Scorer> scorer,
               std::unique_ptr<ResultPicture> picture);

    // One scoring: `sentence` is the decoded stext parameter (null when it is missing) and
    // `body` the request body, the WAV file. With ScoreDetail::Phones the reply also has
    // WordDetails (each word's Word, Start, End and Phones); without it, only the five members.
    ErsReply Score(const std::string* sentence, std::string_view body,
                   ScoreDetail detail = ScoreDetail::None);

    // A request refused before scoring (400), logged like the others.
    ErsReply Refuse(const std::string& message);

    // A kept recording or picture; null for any name this service did not make.
    std::optional<ErsReply> Media(std::string_view fileName);

    // Where a kept recording or picture lies, and its content type; null for any name this
    // service does not make (the file itself may be gone).
    struct MediaFile {
        std::filesystem::path path;
        std::string contentType;
    };
    std::optional<MediaFile> FindMedia(std::string_view fileName) const;

    // Removes kept files older than 7 days. CreateErsService runs it once; after that it runs
    // at most hourly, from whichever scoring comes first after the hour.
    int SweepOldMedia();

private:
    ErsReply Fail(int status, const std::string& message, std::chrono::steady_clock::time_point start);
    void Log(const std::string& line) const;
    void SweepIfDue();

    ErsOptions options_;
    std::string mediaBaseUrl_;
    MediaStore media_;
    std::unique_ptr<Scorer> scorer_;
    std::unique_ptr<ResultPicture> picture_;
    std::atomic<std::int64_t> nextSweep_;  // steady clock, seconds
};

std::unique_ptr<ErsService> CreateErsService(const ErsOptions& options, std::string* error);

}  // namespace quillora::scorer
