#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/modes.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "playback/compare_btn.hpp"
#include "playback/story_audio_root.hpp"
#include "progress/progress_store.hpp"
#include "speech/voice_recorder.hpp"
#include "speech/voice_records.hpp"
#include "speech/word_card.hpp"

namespace quillora {

class LessonCtrl;
class LessonSentenceBtn;
class ScreenCovers;
class LessonUIMaskRoot;
class ResultFeedback;
class SoundSource;

// The follow-read ("Story") and role-play ("Conversation") driver: one tap starts a run that
// walks the rows from the first to the last — model audio, then (every row in "Story", the
// learner's own lines in "Conversation") a 3-2-1 count-down, a recording 1.5 × the model's
// length, scoring in the background and a 2-second rest — and ends on the result panel, whose
// player plays the run's recordings back. The run is one task that awaits its steps. It always
// starts from the first row (a row tapped before only previewed it); 停止 ends it, and so does
// anything that covers the screen (the menu, a hint, the quit question, the tour), so nothing is
// recorded under a cover. Takes already sent keep their scores. The result compares the take on
// the player with its row's model (對照聽).
class StoryRecordUIRoot : public ComponentOf<StoryRecordUIRoot>,
                          public StoryRecordings,
                          public StoryStartIcons,
                          public CompareSounds,
                          public RecordingPanel {
public:
    static constexpr std::string_view ComponentName = "StoryRecordUIRoot";
    // A row whose audio has not arrived after this many one-second polls is passed over like
    // another speaker's line; one whose download has already failed is passed over at once.
    static constexpr int MissingAudioPolls = 10;

    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    std::string SpeakSentence;
    Ref<Element> ToStartPractice{this, "ToStartPractice"};
    Ref<Element> ListenSentence{this, "ListenSentence"};
    Ref<Element> RecordCountDownUI{this, "RecordCountDownUI"};
    Ref<Element> SoundRecord{this, "SoundRecord"};
    Ref<Element> RestForNext{this, "RestForNext"};
    Ref<LessonUIMaskRoot> CallMask{this, "CallMask"};
    std::string nowWavName;
    std::shared_ptr<SoundSource> source;
    float nowAudioLength = 0;
    Ref<Element> Recordbar{this, "Recordbar"};
    // recordNum (StoryRecordings): the MyNum of every row recorded, in recording order.
    Ref<Element> StoryRecordResultRoot{this, "StoryRecordResultRoot"};
    Ref<StoryAudioRoot> StoryRecordCtrl{this, "StoryRecordCtrl"};
    std::string StoryIcon;
    std::string ConversationIcon;
    VoiceResult myResult;
    // The panel's messages (no microphone, not saved); what each take of the run scored, for
    // the take on the result panel's player.
    Ref<ResultFeedback> PanelFeedback{this, "PanelFeedback"};
    Ref<ResultFeedback> RowFeedback{this, "RowFeedback"};
    // 停止: shown while a run is under way, it ends it.
    Ref<Element> StopBtn{this, "StopBtn"};
    // What the panel shows once a take could not be saved: the microphone is off, and its
    // control tries the save again (or 停止 ends the run).
    Ref<Element> SaveFailedStep{this, "SaveFailedStep"};
    // What covers the screen now and then; a run ends under a cover.
    OptionalRef<ScreenCovers> Covers{this, "Covers"};
    // A take scored and worth keeping: the row's index and the take (the lesson's progress marks
    // the row and keeps the take).
    Signal<int, const TakeRecord&> TakeScored{this, "TakeScored", Wiring::Required};

    StoryRecordUIRoot() = default;
    StoryRecordUIRoot(const StoryRecordUIRoot&) = default;
    ~StoryRecordUIRoot() override;

    void Start() override;
    void Update() override;

    void SetStoryIcon() override;
    void SetConversationIcon() override;
    // The start control: a run from the first row.
    void StartStory();
    // The red square: ends the recording on screen early; the run goes on from there.
    void EndRecord();
    // 停止: ends the run; the panel is back at its start control.
    void StopStory();
    // After a refused save: tries it again.
    void RetrySave();
    void LessonRetry();
    void ReSetBtn();
    void CutAudio();

    // True from the tap that starts a run until its result panel shows (or it is left).
    bool Running() const { return running_; }
    float timeSinceRecordStarted() const { return recorder_.timeSinceRecordStarted; }
    const std::shared_ptr<AudioClip>& myAudioClip() const { return recorder_.myAudioClip; }
    const VoiceRecorder& Recorder() const override { return recorder_; }

    // The model of the take on the result's player (its row's, at the learner's speed), and
    // that take.
    Task<std::shared_ptr<AudioClip>> CompareModel() override;
    std::shared_ptr<AudioClip> CompareTake() override;

private:
    LessonSentenceBtn* CurrentRow() const;
    void RefreshSpeakSentence();
    bool LearnerSpeaks(const LessonSentenceBtn& row) const;
    // The run's practice kind (or its character in role-play) is no longer the lesson's, or the
    // screen is covered.
    bool KindLeft() const;
    // Some row the run would record has model audio that has not failed.
    bool AnyRowToRecord() const;

    // The run: one task walking the rows, awaiting each step in turn. Ending the run cancels it,
    // and with it whatever step it is awaiting.
    Task<> Run();
    // Ends the run when its practice kind is left (or its character changed), whatever it awaits.
    Task<> WatchKind();
    // The steps. The model audio of the current row; false when it never arrived.
    Task<bool> PlaySentenceSound();
    // The count-down, then the recording starts.
    Task<> WaitCountDown();
    void StartRecord();
    // Until the automatic stop (or the stop control before it), then the take is saved and
    // sent; a save the file system refused waits for the stop control to try again.
    Task<> AutoRecordStop();
    // The rest before the next row; false when the last row is done.
    Task<bool> SentenceNext();
    void RestForNextAni(Vec2 StartPos, Vec2 EndPos, float countTime);
    // Scores the take just saved, in the background: it outlives the step that started it and
    // the run, and keeps the take's text, row and file as they were when it started.
    Task<> nowSending();
    void FinishRun();
    void StopRun();
    void ShowTakeOnPlayer();

    // What became of each take of the run, by row.
    struct TakeOutcome {
        // NoSpeech: scored as silence; NoInput: the microphone gave nothing (never sent).
        enum class State { Pending, Scored, Failed, TooShort, NoSpeech, NoInput } state = State::Pending;
        VoiceResult result;
        std::string text;
        // The take and its row's model, for the cards of its words.
        TakeAudio audio;
    };
    std::map<int, TakeOutcome> takes_;
    int takesVersion_ = 0;
    std::pair<int, int> shownTake_{-1, -1};  // row and version on the result panel

    VoiceRecorder recorder_;
    bool running_ = false;
    TaskId run_ = 0;
    TaskId watch_ = 0;
    // The stop control was used during the recording step now on screen.
    bool stopAsked_ = false;
    bool saveRetry_ = false;
    // Counts the runs: a scoring names the run it was sent in, and the reply of an earlier run
    // does not land among this one's takes.
    int runNumber_ = 0;
    bool recordStep_ = false;
    std::optional<PracticeMode> runMode_;
    std::string runCharacter_;
    std::weak_ptr<SoundSource> modelSound_;
    // The length of the model the current row played (at the learner's speed).
    float modelLength_ = 0;
};

}  // namespace quillora
