#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "playback/compare_btn.hpp"
#include "progress/progress_store.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class EveryDaySpeakSound;
class LoadEveryDaySentence;
class RecordRusultBeta;
class ResultFeedback;
class SoundSource;
class SpeakUIMask;

// The record panel: ready, recording, sending and result, one shown at a time, for the
// English sentence of the page in view. The sentence is fixed when a recording starts: the
// take is scored against it, a day that arrives meanwhile waits until the panel is ready again,
// and turning to another page after the result takes the result away. The scorer's reply
// shows as a band picture, and in the run mode "beta" also as the detailed result. The result
// compares the sentence's model with the take (對照聽).
class EveryDaySpeakRecordUI : public ComponentOf<EveryDaySpeakRecordUI>,
                              public CompareSounds,
                              public RecordingPanel {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakRecordUI";
    static constexpr const char* FileName = "myfile";

    std::string SpeakSentence;
    // That sentence's number in its day.
    std::int32_t SpeakNo = 0;
    Ref<Element> EveryDaySpeakRecordStart{this, "EveryDaySpeakRecordStart"};
    Ref<Element> EveryDaySpeakRecordIng{this, "EveryDaySpeakRecordIng"};
    Ref<Element> EveryDaySpeakRecordSend{this, "EveryDaySpeakRecordSend"};
    Ref<Element> EveryDaySpeakRecordRusult{this, "EveryDaySpeakRecordRusult"};
    Ref<SpeakUIMask> CallMask{this, "CallMask"};
    std::shared_ptr<SoundSource> source;
    VoiceResult myResult;
    Ref<RecordRusultBeta> MyResultBeta{this, "MyResultBeta"};
    Ref<Element> RecordRusultImage{this, "RecordRusultImage"};
    std::array<std::string, 4> ResultIcon;
    // What the result means and the panel's messages; the line at the panel's top that says
    // what to do at each step.
    Ref<ResultFeedback> Feedback{this, "Feedback"};
    Ref<Element> StepHint{this, "StepHint"};
    // The day's loader, which holds a day back while a take is under way.
    Ref<LoadEveryDaySentence> Days{this, "Days"};
    // A take scored and worth keeping (the scene keeps it and shows it on the page and the
    // calendar).
    Signal<const TakeRecord&> TakeScored{this, "TakeScored", Wiring::Required};
    // The sentence audio button, whose model the comparison plays; a word card plays its
    // sentence's audio too.
    OptionalRef<EveryDaySpeakSound> ModelSound{this, "ModelSound"};

    EveryDaySpeakRecordUI() = default;
    EveryDaySpeakRecordUI(const EveryDaySpeakRecordUI&) = default;
    ~EveryDaySpeakRecordUI() override;

    void Start() override;
    void Update() override;
    void ReSetBtn();
    void StartRecord();
    void EndRecord();
    void CutAudio();
    Task<> nowSending();
    void RetryRecord();
    void ReplayRecord();

    float timeSinceRecordStarted() const { return recorder_.timeSinceRecordStarted; }
    const std::shared_ptr<AudioClip>& myAudioClip() const { return recorder_.myAudioClip; }
    const VoiceRecorder& Recorder() const override { return recorder_; }

    // The take's sentence at the learner's speed (while it is the one in view), and the take.
    Task<std::shared_ptr<AudioClip>> CompareModel() override;
    std::shared_ptr<AudioClip> CompareTake() override;

private:
    void ShowStep(const Element& step);
    // Back to the ready step with a message, the masks of a recording lifted.
    void BackToStart(std::optional<PracticeNotice> notice);
    VoiceRecorder recorder_;
    // The sentence of the take under way or on the result, and where it is kept.
    std::string takeSentence_;
    SentenceKey takeKey_;
    std::string takeModelUrl_;
};

// The replay button's picture follows the panel's sound: PlayBtn while it plays.
class RecordRusultRePlay : public ComponentOf<RecordRusultRePlay> {
public:
    static constexpr std::string_view ComponentName = "RecordRusultRePlay";

    std::string PlayBtn;
    std::string PauseBtn;
    Ref<EveryDaySpeakRecordUI> SpeakRecordUI{this, "SpeakRecordUI"};

    void Update() override;
};

}  // namespace quillora
