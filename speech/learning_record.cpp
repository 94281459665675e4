/*
 * Turns a scored attempt into a JSON record and posts it under its sentence in its module. A send
 * hands the body to the outbox, starts the request and, once the reply is in, passes the response
 * back to the outbox under the entry it was given.
 */
#include "speech/learning_record.hpp"

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/json/json_record.hpp"
#include "speech/record_sender.hpp"

namespace quillora {

HttpAwaiter PostLearningRecord(Engine& engine, std::string_view moduleId, std::int32_t sentenceNum,
                               std::string_view body) {
    // The module identifier came in a reply: one encoded path segment, like the lesson's.
    const std::string url = SystemSetting::ApiLinkUrl.value_or("") + "LessonModule/" +
                            EncodePathSegment(moduleId) + "/Sentences/" + std::to_string(sentenceNum) +
                            "/ERS";
    // The token is read at each call, so a later sending carries the one held then; with none held
    // the header still goes out, as "Bearer " with nothing after it.
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "POST"},
                                 {"Authorization", "Bearer " + SystemLoadingCtrl::token.value_or("")},
                                 {"Content-Type", "application/json"}};
    return engine.Http().Post(url, headers, BytesOf(body), RequestDeadlines::LearningRecord,
                              ReplyCaps::LearningRecord);
}

VoiceRecord LearningRecord::SetData(const VoiceResult& nowResult, const std::string& nowText) const {
    VoiceRecord record;
    record.id = nowResult.Id;
    record.text = nowText;
    record.score = nowResult.Score;
    record.wordScores = nowResult.WordScores;
    return record;
}

Task<> LearningRecord::SentenceRecordSend(VoiceRecord nowRecord, std::int32_t sentenceNum) {
    // Copied before the task suspends, so the outbox entry and the request name the same module
    // even if another is loaded meanwhile.
    const std::string moduleId = SystemLoadingCtrl::ModuleID.value_or("");
    const std::string body = WriteJson(nowRecord);
    // Kept before it goes: a reply that never comes (no network, the app stopped) loses nothing.
    const auto queued = Outbox->Queue(moduleId, sentenceNum, body);
    auto reply = PostLearningRecord(TheEngine(), moduleId, sentenceNum, body);
    TheEngine().Log().Write("learning record", "waiting");
    const HttpResponse response = co_await reply;
    // Without a queue entry there is nothing to report against, and the response is dropped.
    if (queued) Outbox->Report(*queued, response);
}

void LearningRecord::SentenceRecord(VoiceRecord nowRecord, std::int32_t sentenceNum) {
    StartTask(SentenceRecordSend(std::move(nowRecord), sentenceNum));
}

}  // namespace quillora
