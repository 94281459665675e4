#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

// The detailed result of the run mode "beta": the total and per-word scores as text, and the
// scorer's own picture of the result, downloaded from the reply's ImageUrl.
class RecordRusultBeta : public ComponentOf<RecordRusultBeta> {
public:
    static constexpr std::string_view ComponentName = "RecordRusultBeta";

    Ref<Element> RecordRusultRoot{this, "RecordRusultRoot"};
    Ref<Element> RecordRusultScore{this, "RecordRusultScore"};
    Ref<Element> RecordRusultScoreImage{this, "RecordRusultScoreImage"};
    Ref<Element> RecordRusultImage{this, "RecordRusultImage"};
    VoiceResult myResult;

    void ShowResult(VoiceResult nowResult);
    Task<> GetImg();

    // "Total : 85\r\nWord : 90_72.5_88".
    static std::string ScoreText(const VoiceResult& result);
};

}  // namespace quillora
