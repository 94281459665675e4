/*
 * Maps a score to a level, a level to a colour, and a score to its printed whole number.
 */
#include "ui/score_level.hpp"

#include <algorithm>
#include <cmath>

#include "ui/style.hpp"

namespace quillora {

// NaN fails both comparisons and ends as Practise.
WordLevel LevelOfScore(float score) {
    if (score >= 80) return WordLevel::Good;
    if (score >= PractiseBelow) return WordLevel::Fair;
    return WordLevel::Practise;
}

Color LevelColor(WordLevel level) {
    switch (level) {
        case WordLevel::Good:
            return style::ScoreGood;
        case WordLevel::Fair:
            return style::ScoreFair;
        case WordLevel::Practise:
            break;
    }
    // Outside the switch, so that every path returns a colour.
    return style::ScorePractise;
}

std::string ScoreNumberText(float score) {
    if (!std::isfinite(score)) return "";
    // Clamped first, because converting a float beyond the integer's range is undefined.
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(score, -1.0e9f, 1.0e9f))));
}

}  // namespace quillora
