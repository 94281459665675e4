#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/core/url_text.hpp"  // FileAddress, for the recordings read back for upload
#include "platform/http/http.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

// Reads the scorer's reply into `out`. Every panel goes through here, so they all agree on what
// a failed scoring is: a reply that is not a JSON object, or whose Score is missing, null, a
// truth value, text that is no number, or not a finite 32-bit float (1e300, "inf"). Such a
// reply is false (with `why` set) and `out` is left as it was; it never becomes a score of 0.
//
// The reply's WordDetails (where each word lies in the recording and how its sounds scored) go
// into out.WordDetails, checked word by word: a detail is kept only where the list has one entry
// per WordScores entry and that entry's Start and End are finite, 0 <= Start <= End <= the
// recording's `recordingSeconds` (a hundredth of a second over is the scorer's rounding), and its
// Phones a list of 1 to MaxSoundsPerWord ARPAbet phones each with a Score from 0 to 100. A
// detail that does not fit leaves its word without one; the score is read all the same.
bool ReadScoringReply(std::string_view text, VoiceResult& out, std::string* why = nullptr,
                      double recordingSeconds = std::numeric_limits<double>::infinity());

// More sounds than this in one word is no word's detail ("1,000,000" spelled out is 27).
inline constexpr std::size_t MaxSoundsPerWord = 64;

// A scoring reply larger than this fails like a failed request. With every word's times and
// sounds, the longest sentence the scorer takes (a minute's reading, a few hundred words) answers
// in well under a tenth of it; a reply of megabytes is no score, and is not read into memory.
inline constexpr std::size_t MaxScoringReplyBytes = ReplyCaps::Scoring;

// The scoring request's address: the scoring base address, "ERS?stext=", the escaped text, and
// the flag that asks for each word's times and sounds ("&detail=phones"; a scorer that knows
// nothing of it answers as before).
std::string ScoringAddress(std::string_view base, std::string_view sentence);

// Which of the four result pictures a score picks: 0 below 60, 1 below 70, 2 below 80, 3 from
// 80; -1 for a score that is not a number (the picture then stays as it is).
int ScoreBand(float score);

}  // namespace quillora
