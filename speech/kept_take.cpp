/*
 * Turns a scored reply into the record kept for a practice take, and names the sentence it belongs
 * to. LessonRowKey builds that sentence key for a lesson row, with TakeKindOf choosing its kind;
 * KeptTake takes such a key and fills in the rest.
 */
#include "speech/kept_take.hpp"

#include <cmath>
#include <utility>

#include "app/system_loading_ctrl.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_records.hpp"
#include "progress/progress_keeper.hpp"
#include "speech/score_feedback.hpp"

namespace quillora {

std::optional<TakeRecord> KeptTake(Engine& engine, SentenceKey sentence, const VoiceResult& result,
                                   double seconds, std::filesystem::path recording) {
    if (HeardNothing(result) || !std::isfinite(result.Score)) return std::nullopt;
    TakeRecord take;
    take.score = result.Score;
    for (const ScoredWord& word : MatchWordScores(sentence.text, result.WordScores)) {
        if (!word.score) {
            // One word without a score drops the whole word list, but the take is still kept with
            // its total.
            take.words.clear();
            break;
        }
        take.words.push_back({word.text, *word.score});
    }
    // Moved only now, because the matching above reads sentence.text.
    take.sentence = std::move(sentence);
    take.takenAt = LocalNow(engine);
    // A NaN, infinite or negative length is stored as 0.
    take.seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    take.audio = std::move(recording);
    return take;
}

TakeKind TakeKindOf(std::optional<PracticeMode> mode) {
    // An empty mode equals neither value and so falls through to Single.
    if (mode == PracticeMode::Story) return TakeKind::FollowRead;
    if (mode == PracticeMode::Conversation) return TakeKind::RolePlay;
    return TakeKind::Single;
}

SentenceKey LessonRowKey(const LessonCtrl& ctrl, const LessonSentences& row) {
    SentenceKey key;
    key.kind = TakeKindOf(ctrl.CtrlMode);
    key.lessonId = ctrl.LessonId();
    key.moduleId = SystemLoadingCtrl::ModuleID.value_or("");
    key.no = row.no;
    key.text = row.text.value_or("");
    return key;
}

}  // namespace quillora
