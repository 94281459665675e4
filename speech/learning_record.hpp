#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/http/http.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class Engine;
class RecordSender;

// A learning record's request: to sentence `sentenceNum` of module `moduleId` at the lesson
// service's address, with the token held now. Every sending of a record, the first and each
// one after a failure, goes out through here, so the service sees the same request each time.
HttpAwaiter PostLearningRecord(Engine& engine, std::string_view moduleId, std::int32_t sentenceNum,
                               std::string_view body);

// Reports each scored attempt of a lesson to the lesson service.
class LearningRecord : public ComponentOf<LearningRecord> {
public:
    static constexpr std::string_view ComponentName = "LearningRecord";

    // Keeps each record until the service has it, and sends it again after a failure.
    Ref<RecordSender> Outbox{this, "Outbox"};

    VoiceRecord SetData(const VoiceResult& nowResult, const std::string& nowText) const;
    // sentenceNum: the sentence's number in the lesson service, not the row index. The record is
    // kept on the device before it is sent; the task ends with the first sending's reply.
    Task<> SentenceRecordSend(VoiceRecord nowRecord, std::int32_t sentenceNum);
    void SentenceRecord(VoiceRecord nowRecord, std::int32_t sentenceNum);
};

}  // namespace quillora
