/*
 * Turns a scoring reply into what the learner reads. MatchWordScores pairs the sentence's words
 * with their scores, and AdviceFor takes that list together with the total score to choose a line
 * of advice. HeardNothing tells silence from a poor reading, and the two notice functions give
 * each message its text and its element name.
 */
#include "speech/score_feedback.hpp"

#include <algorithm>
#include <cmath>

#include "platform/text/sentence_pieces.hpp"
#include "ui/style.hpp"

namespace quillora {

// Scores are matched by position, all or none: with five words and four scores nothing tells which
// word was missed, so every word stays unscored.
std::vector<ScoredWord> MatchWordScores(std::string_view sentence,
                                        const std::optional<std::vector<float>>& wordScores,
                                        const std::vector<std::optional<WordSounds>>& details) {
    std::vector<ScoredWord> words;
    for (std::string& piece : SentenceWordPieces(sentence))
        words.push_back({std::move(piece), std::nullopt, std::nullopt});
    if (wordScores && wordScores->size() == words.size()) {
        // Details have their own count check; when they do not fit, the scores are still used.
        const bool detailed = details.size() == words.size();
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A score that is not finite leaves just this word plain, without its sounds.
            if (!std::isfinite((*wordScores)[i])) continue;
            words[i].score = (*wordScores)[i];
            if (detailed) words[i].sounds = details[i];
        }
    }
    return words;
}

bool HeardNothing(const VoiceResult& result) {
    if (result.Score != 0) return false;
    if (!result.WordScores) return true;
    // An empty list passes as well, so a total of 0 with no words counts as silence, while a
    // single word above 0 makes it a reading.
    return std::all_of(result.WordScores->begin(), result.WordScores->end(), [](float s) { return s == 0; });
}

std::string AdviceFor(float score, const std::vector<ScoredWord>& words) {
    // Words without a score are passed over, so a sentence left plain never gets advice about red
    // words.
    const bool anyToPractise = std::any_of(words.begin(), words.end(), [](const ScoredWord& w) {
        return w.score && LevelOfScore(*w.score) == WordLevel::Practise;
    });
    switch (LevelOfScore(score)) {
        case WordLevel::Good:
            return anyToPractise ? "很好！再練習紅色的字會更好" : "很好！";
        case WordLevel::Fair:
            return anyToPractise ? "不錯！再試一次，注意紅色的字" : "不錯！再唸得清楚一點";
        case WordLevel::Practise:
            break;
    }
    return anyToPractise ? "再試一次，注意紅色的字" : "再試一次，先聽示範再跟著唸";
}

// NoAudio leaves the switch for the last return, which also serves a value without a case; a new
// notice needs its own case here and in NoticeElementName.
const char* NoticeText(PracticeNotice notice) {
    switch (notice) {
        case PracticeNotice::NoSpeech:
            return "沒有聽到聲音";
        case PracticeNotice::ScoringFailed:
            return "評分失敗，請再試一次";
        case PracticeNotice::TooShort:
            return "錄音太短";
        case PracticeNotice::NoMicrophone:
            return "找不到麥克風，無法錄音";
        case PracticeNotice::NoPermission:
            return "沒有麥克風權限，無法錄音";
        case PracticeNotice::SaveFailed:
            return "無法儲存錄音";
        case PracticeNotice::NoAudio:
            break;
    }
    return "句子的示範音訊都無法載入，點一下句子重試";
}

const char* NoticeElementName(PracticeNotice notice) {
    switch (notice) {
        case PracticeNotice::NoSpeech:
            return "NoSpeechNotice";
        case PracticeNotice::ScoringFailed:
            return "ScoringFailedNotice";
        case PracticeNotice::TooShort:
            return "TooShortNotice";
        case PracticeNotice::NoMicrophone:
            return "NoMicrophoneNotice";
        case PracticeNotice::NoPermission:
            return "NoPermissionNotice";
        case PracticeNotice::SaveFailed:
            return "SaveFailedNotice";
        case PracticeNotice::NoAudio:
            break;
    }
    return "NoAudioNotice";
}

}  // namespace quillora
