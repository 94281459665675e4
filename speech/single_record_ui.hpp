#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class LessonCtrl;
class LessonProgress;
class LessonUIMaskRoot;
class ResultFeedback;
class SoundSource;

// Single-sentence practice: four steps, one element shown at a time — ready, recording,
// sending, result — for the lesson's current row.
class SingleRecordUI : public ComponentOf<SingleRecordUI> {
public:
    static constexpr std::string_view ComponentName = "SingleRecordUI";
    static constexpr const char* FileName = "myfile";

    LessonCtrl* MyCtrl = nullptr;
    std::string SpeakSentence;
    Element* SingleRecordStart = nullptr;
    Element* SingleRecordIng = nullptr;
    Element* SingleRecordSend = nullptr;
    Element* SingleRecordRusult = nullptr;
    LessonUIMaskRoot* CallMask = nullptr;
    std::shared_ptr<SoundSource> source;
    VoiceResult myResult;
    Element* RecordRusultImage = nullptr;
    std::array<std::string, 4> ResultIcon;
    // What the result means and the panel's messages; the line under the title that says
    // what to do at each step.
    ResultFeedback* Feedback = nullptr;
    Element* StepHint = nullptr;
    // Each scored attempt marks its row.
    LessonProgress* Progress = nullptr;

    SingleRecordUI() = default;
    SingleRecordUI(const SingleRecordUI&) = default;
    ~SingleRecordUI() override;

    void Start() override;
    void Update() override;
    void StartRecord();
    void EndRecord();
    void RetryRecord();
    void ReplayRecord();
    void ReSetBtn();
    void CutAudio();
    Task<> nowSending();

    float timeSinceRecordStarted() const { return recorder_.timeSinceRecordStarted; }
    const std::shared_ptr<AudioClip>& myAudioClip() const { return recorder_.myAudioClip; }
    void Remap(const CloneMap& map) override;

private:
    void ShowStep(Element* step);
    // Back to the ready step with a message, the list usable again.
    void BackToStart(PracticeNotice notice);
    VoiceRecorder recorder_;
    Element* LastSentenceObj = nullptr;
};

// The replay control's picture follows the panel's sound: PlayBtn while it plays.
class SingleReplayBtn : public ComponentOf<SingleReplayBtn> {
public:
    static constexpr std::string_view ComponentName = "SingleReplayBtn";

    std::string PlayBtn;
    std::string PauseBtn;
    SingleRecordUI* SpeakRecordUI = nullptr;

    void Update() override;
    void Remap(const CloneMap& map) override { SpeakRecordUI = map(SpeakRecordUI); }
};

}  // namespace quillora
