#include "speech/score_take.hpp"

#include <limits>

#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "platform/wave/riff_wave.hpp"
#include "speech/kestrow.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

namespace {

// How long the recording is, from its header and the samples it holds: the bound of every word's
// times in the reply. Bytes that do not read as a WAV file are still sent as they are (the scorer
// judges them), with no bound.
double RecordingSeconds(const std::vector<std::uint8_t>& wav) {
    const std::optional<WaveLayout> layout = FindWaveLayout(wav);
    if (!layout || !layout->hasFormat || !layout->hasData || layout->rate == 0 || layout->channels <= 0 ||
        layout->bits <= 0)
        return std::numeric_limits<double>::infinity();
    const double bytesPerSecond = static_cast<double>(layout->rate) * layout->channels * (layout->bits / 8.0);
    return static_cast<double>(layout->data.size()) / bytesPerSecond;
}

}  // namespace

bool TakeScore::Heard() const { return result.has_value() && !HeardNothing(*result); }

// The longest take the recorder keeps must be readable back for its upload.
static_assert(static_cast<std::size_t>(VoiceRecorder::CaptureSeconds) * VoiceRecorder::CaptureRate * 2 +
                      Kestrow::HEADER_SIZE <=
                  ReplyCaps::Recording,
              "a full-length take is larger than what is read back for scoring");

Task<TakeScore> ScoreTake(Engine& engine, std::string fileName, std::string sentence) {
    HttpResponse file = co_await engine.Http().ReadLocal(FileAddress(Kestrow::PathFor(engine, fileName)),
                                                         ReplyCaps::Recording);
    if (file.Failed()) {
        TakeScore outcome;
        outcome.failure = "the take could not be read: " + file.error;
        engine.Log().Write("scoring failed", outcome.failure);
        co_return outcome;
    }
    co_return co_await ScoreRecording(engine, std::move(file.body), std::move(sentence));
}

Task<TakeScore> ScoreRecording(Engine& engine, std::vector<std::uint8_t> wav, std::string sentence) {
    TakeScore outcome;
    // An empty body would be scored as silence, and a header alone is no take either.
    if (wav.size() <= static_cast<std::size_t>(Kestrow::HEADER_SIZE)) {
        outcome.failure = "the take holds no sound";
        engine.Log().Write("scoring failed", outcome.failure);
        co_return outcome;
    }
    const double seconds = RecordingSeconds(wav);
    const std::string url = ScoringAddress(SystemSetting::ERSUrl.value_or(""), sentence);
    HttpRequestSpec spec{"POST", url, {}, std::move(wav)};
    spec.deadline = RequestDeadlines::Scoring;
    spec.maxResponseBytes = MaxScoringReplyBytes;
    HttpAwaiter request(engine.Http().Send(std::move(spec)));
    engine.Log().Write("scoring", "waiting");
    const HttpResponse reply = co_await request;
    if (reply.Failed()) {
        outcome.failure = reply.error;
        engine.Log().Write("scoring failed", reply.error);
        co_return outcome;
    }
    VoiceResult result;
    std::string why;
    // A reply without a usable score (not a JSON object, no finite Score) ends like a failed
    // request.
    if (!ReadScoringReply(reply.Text(), result, &why, seconds)) {
        outcome.failure = "the scoring reply is unusable: " + why;
        engine.Log().Write("scoring failed", outcome.failure);
        co_return outcome;
    }
    outcome.result = std::move(result);
    engine.Log().Write("scored", sentence);
    co_return outcome;
}

}  // namespace quillora
