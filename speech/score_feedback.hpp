#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/geometry.hpp"
#include "speech/voice_records.hpp"
#include "ui/score_level.hpp"
#include "ui/style.hpp"

namespace quillora {

// What a scored reading tells the learner: the score as a number, each word coloured by its own
// score, and a short line on what to do next. The levels and their colours are the look's
// (ui/score_level.hpp).

// The colour of a word the reply gave no score for (the sentence then stays plain).
inline constexpr Color PlainWordColor = style::WordUnscored;

struct ScoredWord {
    std::string text;
    std::optional<float> score;  // none: the counts did not match and the sentence stays plain
    // Where the word lies in the take and how its sounds scored: none where the scorer sent no
    // detail that fits (the word card then shows the word alone).
    std::optional<WordSounds> sounds;
};

// The sentence's words (cut as the scorer cuts them), each with its score when the reply holds
// exactly one score per word, and with the details `details` holds for it (one per score).
std::vector<ScoredWord> MatchWordScores(std::string_view sentence,
                                        const std::optional<std::vector<float>>& wordScores,
                                        const std::vector<std::optional<WordSounds>>& details = {});

// Silence scores 0 with every word at 0 (or no words at all).
bool HeardNothing(const VoiceResult& result);

// The line under the words.
std::string AdviceFor(float score, const std::vector<ScoredWord>& words);

// The learner's messages, each shown in its own element of a panel.
// NoAudio: a follow-read or role-play run would have no row whose model audio can be played.
enum class PracticeNotice {
    NoSpeech,
    ScoringFailed,
    TooShort,
    NoMicrophone,
    NoPermission,
    SaveFailed,
    NoAudio
};
inline constexpr int PracticeNoticeCount = 7;
const char* NoticeText(PracticeNotice notice);
// The element name of a notice ("NoSpeechNotice", …), for scenes and the control channel.
const char* NoticeElementName(PracticeNotice notice);

// A recording shorter than this is not sent and not reported.
inline constexpr float ShortestRecordingSeconds = 0.5f;

}  // namespace quillora
