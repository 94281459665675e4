/*
 * Checks and reads the scorer's JSON reply, builds the address of the request and sorts scores
 * into picture bands.
 */
#include "speech/voice_scoring.hpp"

#include <cmath>

#include "platform/core/url_text.hpp"
#include "platform/json/json_record.hpp"

namespace quillora {

bool ReadScoringReply(std::string_view text, VoiceResult& out, std::string* why) {
    const auto document = json_detail::ParseObject(text, why);
    if (!document) return false;
    const json_detail::Json* score = json_detail::FindMember(*document, "Score");
    float value = 0;
    const bool readable = score != nullptr && (score->is_number() || score->is_string()) &&
                          json_detail::ReadValue(*score, value);
    if (!readable || !std::isfinite(value)) {
        if (why != nullptr)
            *why = score == nullptr ? "the reply has no Score" : "the reply's Score is not a number";
        return false;
    }
    // Filled aside and moved at the end, so a rejected reply cannot leave out half written.
    VoiceResult result;
    json_detail::Reader reader(*document);
    result.Visit(reader);
    out = std::move(result);
    return true;
}

std::string ScoringAddress(std::string_view base, std::string_view sentence) {
    // No slash is added, so base must end in one.
    return std::string(base) + "ERS?stext=" + EscapeQueryText(sentence);
}

int ScoreBand(float score) {
    // NaN fails every < test and would otherwise fall through to 3; 59.9 gives 0 and 60 gives 1.
    if (std::isnan(score)) return -1;
    if (score < 60) return 0;
    if (score < 70) return 1;
    if (score < 80) return 2;
    return 3;
}

}  // namespace quillora
