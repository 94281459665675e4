#include "speech/score_take.hpp"

#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "speech/kestrow.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

bool TakeScore::Heard() const { return result.has_value() && !HeardNothing(*result); }

Task<TakeScore> ScoreTake(Engine& engine, std::string fileName, std::string sentence) {
    TakeScore outcome;
    const HttpResponse file =
        co_await engine.Http().ReadLocal(FileAddress(Kestrow::PathFor(engine, fileName)));
    // An empty body would be scored as silence, and a header alone is no take either.
    if (file.Failed() || file.body.size() <= static_cast<std::size_t>(Kestrow::HEADER_SIZE)) {
        outcome.failure =
            file.Failed() ? "the take could not be read: " + file.error : "the take holds no sound";
        engine.Log().Write("scoring failed", outcome.failure);
        co_return outcome;
    }
    const std::string url = ScoringAddress(SystemSetting::ERSUrl.value_or(""), sentence);
    auto request = engine.Http().Post(url, {}, file.body, RequestDeadlines::Scoring);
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
    if (!ReadScoringReply(reply.Text(), result, &why)) {
        outcome.failure = "the scoring reply is unusable: " + why;
        engine.Log().Write("scoring failed", outcome.failure);
        co_return outcome;
    }
    outcome.result = std::move(result);
    engine.Log().Write("scored", sentence);
    co_return outcome;
}

}  // namespace quillora
