/*
 * Turns the scorer's JSON reply into a VoiceResult, builds the request address and sorts scores
 * into bands. ReadScoringReply demands a usable Score first, then reads the plain members, and
 * last the word details, which are measured against the word scores just read. A bad Score fails
 * the whole reply, while a bad detail costs just its own word.
 */
#include "speech/voice_scoring.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/core/url_text.hpp"
#include "platform/json/json_record.hpp"
#include "speech/sound_table.hpp"

namespace quillora {

namespace {

using json_detail::FindMember;
using json_detail::Json;

// A number as the JSON carries it; text that reads as one is no time or score here.
bool FiniteNumber(const Json* value, double& out) {
    if (value == nullptr || !value->is_number()) return false;
    // Set before the finite check, so a false result can leave `out` changed; the callers drop the
    // whole detail then.
    out = value->get<double>();
    return std::isfinite(out);
}

std::optional<WordSounds> ReadWordDetail(const Json& detail, double recordingSeconds) {
    // The scorer writes times with two decimals: its rounding may pass the end by half of that.
    constexpr double Rounding = 0.01;
    WordSounds word;
    if (!detail.is_object() || !FiniteNumber(FindMember(detail, "Start"), word.start) ||
        !FiniteNumber(FindMember(detail, "End"), word.end))
        return std::nullopt;
    if (word.start < 0 || word.end < word.start || word.end > recordingSeconds + Rounding)
        return std::nullopt;
    // With a recording of 2.498 s, a word from 2.41 to 2.50 passes the check above (limit 2.508)
    // and ends at 2.498. Start is held to the new end so that it cannot lie after it; a word
    // squeezed to no length counts as not heard.
    word.end = std::min(word.end, recordingSeconds);
    word.start = std::min(word.start, word.end);
    const Json* phones = FindMember(detail, "Phones");
    if (phones == nullptr || !phones->is_array() || phones->empty() || phones->size() > MaxSoundsPerWord)
        return std::nullopt;
    for (const Json& phone : *phones) {
        const Json* name = FindMember(phone, "Phone");
        double score = 0;
        if (name == nullptr || !name->is_string() || !IsArpabetPhone(name->get_ref<const std::string&>()) ||
            !FiniteNumber(FindMember(phone, "Score"), score) || score < 0 || score > 100)
            return std::nullopt;
        word.sounds.push_back({name->get<std::string>(), static_cast<float>(score)});
    }
    return word;
}

std::vector<std::optional<WordSounds>> ReadWordDetails(const Json& reply, const VoiceResult& result,
                                                       double recordingSeconds) {
    const Json* details = FindMember(reply, "WordDetails");
    // Without one score per word there is nothing to hang the details on.
    if (details == nullptr || !details->is_array() || !result.WordScores ||
        details->size() != result.WordScores->size())
        return {};
    std::vector<std::optional<WordSounds>> words;
    words.reserve(details->size());
    // A detail that does not fit still takes its place as none, so that entry i stays with word i.
    for (const Json& detail : *details) words.push_back(ReadWordDetail(detail, recordingSeconds));
    return words;
}

}  // namespace

bool ReadScoringReply(std::string_view text, VoiceResult& out, std::string* why, double recordingSeconds) {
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
    // Filled apart from `out` and moved over at the end. Visit must come before ReadWordDetails,
    // which compares its list with result.WordScores.
    VoiceResult result;
    json_detail::Reader reader(*document);
    result.Visit(reader);
    result.WordDetails = ReadWordDetails(*document, result, recordingSeconds);
    out = std::move(result);
    return true;
}

std::string ScoringAddress(std::string_view base, std::string_view sentence) {
    return std::string(base) + "ERS?stext=" + EscapeQueryText(sentence) + "&detail=phones";
}

int ScoreBand(float score) {
    // NaN fails each comparison below and would end in band 3.
    if (std::isnan(score)) return -1;
    if (score < 60) return 0;
    if (score < 70) return 1;
    if (score < 80) return 2;
    return 3;
}

}  // namespace quillora
