#pragma once

#include <string>

#include "platform/core/geometry.hpp"

namespace quillora {

// A score's level and how it is shown, the same on every screen: a scored word, the score's
// number, a row's mark, a practised day on the calendar, the learner's progress. The thresholds
// and colours live here only.
enum class WordLevel { Good, Fair, Practise };

// 80 and above: good; 60 up to 80: fair; below 60: to practise.
WordLevel LevelOfScore(float score);
Color LevelColor(WordLevel level);
inline Color ScoreColor(float score) { return LevelColor(LevelOfScore(score)); }
// Below this a word (or a sentence) is one to practise.
inline constexpr float PractiseBelow = 60;

// The total as shown: whole points, cut toward zero, so that the number and the band it is
// compared against agree (59.7 shows 59, which is below 60).
std::string ScoreNumberText(float score);

}  // namespace quillora
