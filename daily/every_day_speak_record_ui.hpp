#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class RecordRusultBeta;
class ResultFeedback;
class SoundSource;
class SpeakUIMask;

// The record panel: ready, recording, sending and result, one shown at a time, for the
// English sentence of the page in view. The scorer's reply shows as a band picture, and in
// the run mode "beta" also as the detailed result.
class EveryDaySpeakRecordUI : public ComponentOf<EveryDaySpeakRecordUI> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakRecordUI";
    static constexpr const char* FileName = "myfile";

    std::string SpeakSentence;
    Element* EveryDaySpeakRecordStart = nullptr;
    Element* EveryDaySpeakRecordIng = nullptr;
    Element* EveryDaySpeakRecordSend = nullptr;
    Element* EveryDaySpeakRecordRusult = nullptr;
    SpeakUIMask* CallMask = nullptr;
    std::shared_ptr<SoundSource> source;
    VoiceResult myResult;
    RecordRusultBeta* MyResultBeta = nullptr;
    Element* RecordRusultImage = nullptr;
    std::array<std::string, 4> ResultIcon;
    // What the result means and the panel's messages; the line at the panel's top that says
    // what to do at each step.
    ResultFeedback* Feedback = nullptr;
    Element* StepHint = nullptr;

    EveryDaySpeakRecordUI() = default;
    EveryDaySpeakRecordUI(const EveryDaySpeakRecordUI&) = default;
    ~EveryDaySpeakRecordUI() override;

    void Start() override;
    void ReSetBtn();
    void StartRecord();
    void EndRecord();
    void CutAudio();
    Task<> nowSending();
    void RetryRecord();
    void ReplayRecord();

    float timeSinceRecordStarted() const { return recorder_.timeSinceRecordStarted; }
    const std::shared_ptr<AudioClip>& myAudioClip() const { return recorder_.myAudioClip; }

    void Remap(const CloneMap& map) override;

private:
    void ShowStep(Element* step);
    // Back to the ready step with a message, the masks of a recording lifted.
    void BackToStart(PracticeNotice notice);
    VoiceRecorder recorder_;
};

// The replay button's picture follows the panel's sound: PlayBtn while it plays.
class RecordRusultRePlay : public ComponentOf<RecordRusultRePlay> {
public:
    static constexpr std::string_view ComponentName = "RecordRusultRePlay";

    std::string PlayBtn;
    std::string PauseBtn;
    EveryDaySpeakRecordUI* SpeakRecordUI = nullptr;

    void Update() override;
    void Remap(const CloneMap& map) override { SpeakRecordUI = map(SpeakRecordUI); }
};

}  // namespace quillora
