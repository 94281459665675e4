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
    // The scorer's picture is shown in a panel of a few hundred points: larger ones are refused
    // before decoding.
    static constexpr int PictureSide = 2048;

    Ref<Element> RecordRusultRoot{this, "RecordRusultRoot"};
    Ref<Element> RecordRusultScore{this, "RecordRusultScore"};
    Ref<Element> RecordRusultScoreImage{this, "RecordRusultScoreImage"};
    Ref<Element> RecordRusultImage{this, "RecordRusultImage"};
    VoiceResult myResult;

    // The details of a new score: its text at once, its picture once downloaded (none until
    // then, and none if it cannot be had: never an earlier take's).
    void ShowResult(VoiceResult nowResult);
    // No details (a failed scoring, silence): the text and picture of an earlier take go too.
    void Clear();
    Task<> GetImg();

    // "Total : 85\r\nWord : 90_72.5_88".
    static std::string ScoreText(const VoiceResult& result);

private:
    void DropPicture();
    TaskId picture_ = 0;
};

}  // namespace quillora
