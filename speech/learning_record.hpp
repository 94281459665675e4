#pragma once

#include <cstdint>

#include "platform/core/component.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

// Reports each scored attempt of a lesson to the lesson service.
class LearningRecord : public ComponentOf<LearningRecord> {
public:
    static constexpr std::string_view ComponentName = "LearningRecord";

    VoiceRecord SetData(const VoiceResult& nowResult, const std::string& nowText) const;
    // sentenceNum: the sentence's number in the lesson service, not the row index.
    Task<> SentenceRecordSend(VoiceRecord nowRecord, std::int32_t sentenceNum);
    void SentenceRecord(VoiceRecord nowRecord, std::int32_t sentenceNum);
};

}  // namespace quillora
