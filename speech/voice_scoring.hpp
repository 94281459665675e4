#pragma once

#include <string>
#include <string_view>

#include "platform/core/url_text.hpp"  // FileAddress, for the recordings read back for upload
#include "speech/voice_records.hpp"

namespace quillora {

// Reads the scorer's reply into `out`. Every panel goes through here, so they all agree on what
// a failed scoring is: a reply that is not a JSON object, or whose Score is missing, null, a
// truth value, text that is no number, or not a finite 32-bit float (1e300, "inf"). Such a
// reply is false (with `why` set) and `out` is left as it was; it never becomes a score of 0.
bool ReadScoringReply(std::string_view text, VoiceResult& out, std::string* why = nullptr);

// The scoring request's address: the scoring base address, "ERS?stext=" and the escaped text.
std::string ScoringAddress(std::string_view base, std::string_view sentence);

// Which of the four result pictures a score picks: 0 below 60, 1 below 70, 2 below 80, 3 from
// 80; -1 for a score that is not a number (the picture then stays as it is).
int ScoreBand(float score);

}  // namespace quillora
