/*
 * Turns one recording and its sentence into a JSON reply, and hands back the files kept for it. A
 * scoring passes its checks first, then may trigger a clean-up, is scored, has its WAV and picture
 * stored under one new id, and is answered with URLs built from that id. Every refusal or failure
 * leaves through one helper, which logs it and wraps the message as JSON. Concurrent requests
 * share the scorer, the picture maker and the media directory; the sweep mark is atomic, so they
 * can race for it without a lock.
 */
#include "services/scorer/ers_service.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "services/scorer/sentence_words.hpp"
#include "services/scorer/wav_file.hpp"

namespace quillora::scorer {
namespace {

// Keys in the order written and numbers as 32-bit floats, so that 72.5 goes out as 72.5
// and not as the double nearest the float.
using ReplyJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;

constexpr std::chrono::seconds SweepInterval{3600};

// The replace handler matters: by default dump throws on invalid UTF-8, while here bad bytes in a
// message become replacement characters.
std::string ErrorBody(const std::string& message) {
    return ReplyJson{{"error", message}}.dump(-1, ' ', false, ReplyJson::error_handler_t::replace);
}

long Milliseconds(std::chrono::steady_clock::time_point start) {
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// Counted on the steady clock, so setting the system time neither hastens nor delays a sweep.
std::int64_t SteadySeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An empty URL becomes "/", which makes the media links root-relative: "/api/ERS/media/...".
std::string WithTrailingSlash(std::string url) {
    if (url.empty() || url.back() != '/') url.push_back('/');
    return url;
}

}  // namespace

// Both pointers must be non-null, since scoring dereferences them unchecked. The first sweep falls
// due an hour after construction, because CreateErsService runs one itself.
ErsService::ErsService(const ErsOptions& options, std::unique_ptr<Scorer> scorer,
                       std::unique_ptr<ResultPicture> picture)
    : options_(options),
      mediaBaseUrl_(WithTrailingSlash(options.publicBaseUrl) + "api/ERS/media/"),
      media_(options.dataDir / "ers"),
      scorer_(std::move(scorer)),
      picture_(std::move(picture)),
      nextSweep_(SteadySeconds() + SweepInterval.count()) {}

// Calling an empty std::function throws, so a service without a log skips the call.
void ErsService::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

// Only the short prefix goes through the fixed buffer; the message is appended as a string and so
// is never cut.
ErsReply ErsService::Fail(int status, const std::string& message,
                          std::chrono::steady_clock::time_point start) {
    char line[96];
    std::snprintf(line, sizeof line, "ERS %d in %ld ms: ", status, Milliseconds(start));
    Log(line + message);
    return {status, ErrorBody(message)};
}

ErsReply ErsService::Score(const std::string* sentence, std::string_view body, ScoreDetail detail) {
    const auto start = std::chrono::steady_clock::now();
    // The null test must come first, as the checks after it dereference the pointer.
    if (!sentence) return Fail(400, "stext is missing", start);
    if (sentence->empty()) return Fail(400, "stext is empty", start);
    if (SentenceWords(*sentence).empty()) return Fail(400, "stext has no words", start);
    if (body.size() > MaxBodyBytes) return Fail(400, "the recording is too large", start);
    std::string reason;
    const auto audio = ParseStrictPcm16Wav(body, &reason);
    if (!audio) return Fail(400, reason, start);
    if (audio->Seconds() > MaxSeconds) return Fail(400, "the recording is longer than 600 s", start);

    SweepIfDue();
    const ScoreResult result = scorer_->Score(audio->samples, audio->sampleRate, *sentence, detail);
    const std::string id = MediaStore::NewId();
    const std::string audioName = id + ".wav";
    const std::string imageName = id + ".png";
    // Both files are in place before the reply is built, so the URLs of a 200 name files that
    // already exist.
    if (!media_.Write(audioName, body)) return Fail(500, "cannot keep the recording", start);
    const bool drawn = media_.WriteWith(imageName, [&](const std::filesystem::path& path) {
        return picture_->Save(*sentence, result, path);
    });
    if (!drawn) return Fail(500, "cannot draw the result picture", start);

    ReplyJson reply;
    reply["Id"] = id;
    reply["AudioUrl"] = mediaBaseUrl_ + audioName;
    reply["ImageUrl"] = mediaBaseUrl_ + imageName;
    reply["Score"] = result.score;
    reply["WordScores"] = result.wordScores;
    if (detail == ScoreDetail::Phones) {
        // One entry per word of WordScores, in its order.
        ReplyJson details = ReplyJson::array();
        for (std::size_t i = 0; i < result.details.size() && i < result.words.size(); ++i) {
            const WordDetail& word = result.details[i];
            // Started as an explicit array so that a word without phones is written as [] and not
            // null.
            ReplyJson phones = ReplyJson::array();
            for (const PhoneScore& phone : word.phones)
                phones.push_back({{"Phone", phone.phone}, {"Score", phone.score}});
            details.push_back(
                {{"Word", result.words[i]}, {"Start", word.start}, {"End", word.end}, {"Phones", phones}});
        }
        reply["WordDetails"] = std::move(details);
    }

    char line[160];
    // Silence is tested before alignment, so a recording with neither is logged as "no speech"
    // only.
    std::snprintf(line, sizeof line, "ERS 200 in %ld ms: %s, audio %.2f s, %zu words, score %.1f%s%s",
                  Milliseconds(start), id.c_str(), audio->Seconds(), result.words.size(),
                  double(result.score),
                  !result.speech    ? " (no speech)"
                  : !result.aligned ? " (not aligned)"
                                    : "",
                  detail == ScoreDetail::Phones ? ", with phones" : "");
    Log(line);
    return {200, reply.dump(-1, ' ', false, ReplyJson::error_handler_t::replace)};
}

// Timed from this call, so the log shows about 0 ms.
ErsReply ErsService::Refuse(const std::string& message) {
    return Fail(400, message, std::chrono::steady_clock::now());
}

std::optional<ErsReply> ErsService::Media(std::string_view fileName) {
    const auto type = MediaStore::ContentTypeOf(fileName);
    if (!type) return std::nullopt;
    auto bytes = media_.Read(fileName);
    if (!bytes) return std::nullopt;
    return ErsReply{200, std::move(*bytes), *type};
}

// Checks only the form of the name and never touches the disk.
std::optional<ErsService::MediaFile> ErsService::FindMedia(std::string_view fileName) const {
    auto type = MediaStore::ContentTypeOf(fileName);
    if (!type) return std::nullopt;
    return MediaFile{media_.PathOf(fileName), std::move(*type)};
}

int ErsService::SweepOldMedia() {
    const int removed = media_.RemoveOlderThanRetention(std::filesystem::file_time_type::clock::now());
    if (removed > 0) Log("ERS removed " + std::to_string(removed) + " files older than 7 days");
    return removed;
}

// If the mark is 7200 and two requests arrive at 7300, both read 7200, but only one exchange
// succeeds and sets 10900; the other finds the mark changed and skips the sweep. Counting from now
// rather than from the old mark means a long idle spell is followed by one sweep, not several.
void ErsService::SweepIfDue() {
    const std::int64_t now = SteadySeconds();
    std::int64_t due = nextSweep_.load();
    // Only the request that moves the mark forward sweeps; the others go on scoring.
    if (now >= due && nextSweep_.compare_exchange_strong(due, now + SweepInterval.count())) SweepOldMedia();
}

// Returns null at the first step that fails, with that step's reason in `error`. The directory
// prepared here must be the one the constructor derives from dataDir, as the constructor does not
// call Prepare.
std::unique_ptr<ErsService> CreateErsService(const ErsOptions& options, std::string* error) {
    const MediaStore media(options.dataDir / "ers");
    if (!media.Prepare(error)) return nullptr;
    std::unique_ptr<Scorer> scorer = Scorer::Create({}, error);
    if (!scorer) return nullptr;
    std::unique_ptr<ResultPicture> picture =
        ResultPicture::Create(ResultPicture::DefaultFont, ResultPicture::DefaultFace, error);
    if (!picture) return nullptr;
    auto service = std::make_unique<ErsService>(options, std::move(scorer), std::move(picture));
    service->SweepOldMedia();
    return service;
}

}  // namespace quillora::scorer
