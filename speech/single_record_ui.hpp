#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "playback/compare_btn.hpp"
#include "progress/progress_store.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class LessonCtrl;
class LessonUIMaskRoot;
class ResultFeedback;
class SoundSource;

// Single-sentence practice: four steps, one element shown at a time — ready, recording,
// sending, result — for the lesson's current row. The result compares the row's model with the
// take (對照聽).
class SingleRecordUI : public ComponentOf<SingleRecordUI>, public CompareSounds, public RecordingPanel {
public:
    static constexpr std::string_view ComponentName = "SingleRecordUI";
    static constexpr const char* FileName = "myfile";

    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    std::string SpeakSentence;
    Ref<Element> SingleRecordStart{this, "SingleRecordStart"};
    Ref<Element> SingleRecordIng{this, "SingleRecordIng"};
    Ref<Element> SingleRecordSend{this, "SingleRecordSend"};
    Ref<Element> SingleRecordRusult{this, "SingleRecordRusult"};
    Ref<LessonUIMaskRoot> CallMask{this, "CallMask"};
    std::shared_ptr<SoundSource> source;
    VoiceResult myResult;
    Ref<Element> RecordRusultImage{this, "RecordRusultImage"};
    std::array<std::string, 4> ResultIcon;
    // What the result means and the panel's messages; the line under the title (a label) that
    // says what to do at each step.
    Ref<ResultFeedback> Feedback{this, "Feedback"};
    Ref<Element> StepHint{this, "StepHint"};
    // A scored attempt worth keeping: the row's index and the take (the lesson's progress marks
    // the row and keeps the take).
    Signal<int, const TakeRecord&> TakeScored{this, "TakeScored", Wiring::Required};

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
    const VoiceRecorder& Recorder() const override { return recorder_; }

    // The current row's model at the learner's speed, and the take on the result.
    Task<std::shared_ptr<AudioClip>> CompareModel() override;
    std::shared_ptr<AudioClip> CompareTake() override;

private:
    void ShowStep(const Element& step);
    // Back to the ready step with a message, the list usable again.
    void BackToStart(PracticeNotice notice);
    VoiceRecorder recorder_;
    // The row the panel was last reset for.
    OptionalRef<Element> LastSentenceObj{this, "LastSentenceObj"};
};

// The replay control's picture follows the panel's sound: PlayBtn while it plays.
class SingleReplayBtn : public ComponentOf<SingleReplayBtn> {
public:
    static constexpr std::string_view ComponentName = "SingleReplayBtn";

    std::string PlayBtn;
    std::string PauseBtn;
    Ref<SingleRecordUI> SpeakRecordUI{this, "SpeakRecordUI"};

    void Update() override;
};

}  // namespace quillora
