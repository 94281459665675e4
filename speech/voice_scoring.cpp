#include "speech/voice_scoring.hpp"

#include <cmath>

#include "platform/core/url_text.hpp"

namespace quillora {

std::string ScoringAddress(std::string_view base, std::string_view sentence) {
    return std::string(base) + "ERS?stext=" + EscapeQueryText(sentence);
}

int ScoreBand(float score) {
    if (std::isnan(score)) return -1;
    if (score < 60) return 0;
    if (score < 70) return 1;
    if (score < 80) return 2;
    return 3;
}

}  // namespace quillora
