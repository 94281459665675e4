#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/modes.hpp"
#include "progress/progress_store.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class Engine;
class LessonCtrl;
struct LessonSentences;

// A scored take as the device keeps it, for every practice panel alike: its sentence, the
// reply's total, the sentence's words each with its score (none when the reply's scores do not
// match the words), the device's local time now, its length and its recording. None for a take
// that holds nothing to keep: silence (a score of 0 with every word at 0) is no practice.
// Failed scorings and takes too short never get here: they are not scored.
std::optional<TakeRecord> KeptTake(Engine& engine, SentenceKey sentence, const VoiceResult& result,
                                   double seconds, std::filesystem::path recording);

// The kind a lesson's practice kind is kept as (single-sentence practice before any is chosen).
TakeKind TakeKindOf(std::optional<PracticeMode> mode);

// A row of the lesson `ctrl` drives, as the store knows it: its lesson, module, number and text.
SentenceKey LessonRowKey(const LessonCtrl& ctrl, const LessonSentences& row);

}  // namespace quillora
