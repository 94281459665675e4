#include "speech/learning_record.hpp"

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"

namespace quillora {

VoiceRecord LearningRecord::SetData(const VoiceResult& nowResult, const std::string& nowText) const {
    VoiceRecord record;
    record.id = nowResult.Id;
    record.text = nowText;
    record.score = nowResult.Score;
    record.wordScores = nowResult.WordScores;
    return record;
}

Task<> LearningRecord::SentenceRecordSend(VoiceRecord nowRecord, std::int32_t sentenceNum) {
    // The module identifier came in a reply: one encoded path segment, like the lesson's.
    const std::string url = SystemSetting::ApiLinkUrl.value_or("") + "LessonModule/" +
                            EncodePathSegment(SystemLoadingCtrl::ModuleID.value_or("")) + "/Sentences/" +
                            std::to_string(sentenceNum) + "/ERS";
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "POST"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")},
                                 {"Content-Type", "application/json"}};
    auto reply = TheEngine().Http().Post(url, headers, BytesOf(WriteJson(nowRecord)),
                                         RequestDeadlines::LearningRecord);
    TheEngine().Log().Write("learning record", "waiting");
    // The outcome is not examined: a lost record is not retried.
    co_await reply;
}

void LearningRecord::SentenceRecord(VoiceRecord nowRecord, std::int32_t sentenceNum) {
    StartTask(SentenceRecordSend(std::move(nowRecord), sentenceNum));
}

}  // namespace quillora
