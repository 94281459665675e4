#pragma once

#include <string>
#include <string_view>

#include "platform/core/url_text.hpp"  // FileAddress, for the recordings read back for upload

namespace quillora {

// The scoring request's address: the scoring base address, "ERS?stext=" and the escaped text.
std::string ScoringAddress(std::string_view base, std::string_view sentence);

// Which of the four result pictures a score picks: 0 below 60, 1 below 70, 2 below 80, 3 from
// 80; -1 for a score that is not a number (the picture then stays as it is).
int ScoreBand(float score);

}  // namespace quillora
