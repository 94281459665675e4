#include "speech/story_record_ui_root.hpp"

#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "speech/kestrow.hpp"
#include "speech/learning_record.hpp"
#include "speech/lesson_progress.hpp"
#include "speech/record_indicators.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_take.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

namespace {

void Show(Element* e) {
    if (e != nullptr) e->Show();
}
void Hide(Element* e) {
    if (e != nullptr) e->Hide();
}

bool HasSound(const LessonSentenceBtn* row) { return row != nullptr && row->source && row->source->Clip(); }

}  // namespace

void StoryRecordUIRoot::Remap(const CloneMap& map) {
    MyCtrl = map(MyCtrl);
    ToStartPractice = map(ToStartPractice);
    ListenSentence = map(ListenSentence);
    RecordCountDownUI = map(RecordCountDownUI);
    SoundRecord = map(SoundRecord);
    RestForNext = map(RestForNext);
    CallMask = map(CallMask);
    Recordbar = map(Recordbar);
    StoryRecordResultRoot = map(StoryRecordResultRoot);
    StoryRecordCtrl = map(StoryRecordCtrl);
    PanelFeedback = map(PanelFeedback);
    RowFeedback = map(RowFeedback);
    Progress = map(Progress);
}

// A scene change in the middle of a recording must not leave the microphone on. The run goes
// first, while the members its steps use are still there.
StoryRecordUIRoot::~StoryRecordUIRoot() {
    StopAllTasks();
    recorder_.Abandon(TheEngine());
}

void StoryRecordUIRoot::Start() { source = Owner().Sound(); }

void StoryRecordUIRoot::Update() {
    RefreshSpeakSentence();
    if (StoryRecordResultRoot != nullptr && StoryRecordResultRoot->Shown()) ShowTakeOnPlayer();
}

// The result panel explains the take on its player: its score, its words, or why it has none.
void StoryRecordUIRoot::ShowTakeOnPlayer() {
    if (RowFeedback == nullptr || StoryRecordCtrl == nullptr || !StoryRecordCtrl->isAudioLoad) return;
    const int index = StoryRecordCtrl->nowSound;
    if (index < 0 || static_cast<std::size_t>(index) >= recordNum.size()) return;
    const int row = recordNum[static_cast<std::size_t>(index)];
    if (shownTake_ == std::make_pair(row, takesVersion_)) return;
    shownTake_ = {row, takesVersion_};
    const auto it = takes_.find(row);
    if (it == takes_.end()) return RowFeedback->Clear();
    switch (it->second.state) {
        case TakeOutcome::State::Pending:
            return RowFeedback->ShowPending();
        case TakeOutcome::State::Scored:
            return RowFeedback->ShowScore(it->second.result, it->second.text);
        case TakeOutcome::State::Failed:
            return RowFeedback->ShowNotice(PracticeNotice::ScoringFailed);
        case TakeOutcome::State::TooShort:
            break;
    }
    RowFeedback->ShowNotice(PracticeNotice::TooShort);
}

LessonSentenceBtn* StoryRecordUIRoot::CurrentRow() const {
    Element* row = MyCtrl != nullptr ? MyCtrl->nowSentenceObj.get() : nullptr;
    return row != nullptr ? row->GetComponent<LessonSentenceBtn>() : nullptr;
}

void StoryRecordUIRoot::RefreshSpeakSentence() {
    const LessonSentenceBtn* row = CurrentRow();
    if (row != nullptr && row->MyData != nullptr) {
        const std::string& text = row->MyData->text ? *row->MyData->text : std::string();
        if (SpeakSentence != text) SpeakSentence = text;
    } else {
        SpeakSentence.clear();
    }
}

bool StoryRecordUIRoot::LearnerSpeaks(const LessonSentenceBtn& row) const {
    // Exact, letter case included; a line without a speaker is nobody's.
    return row.MyData != nullptr && MyCtrl != nullptr && row.MyData->name == MyCtrl->CharactorName;
}

bool StoryRecordUIRoot::KindLeft() const {
    if (MyCtrl == nullptr) return true;
    if (MyCtrl->CtrlMode != runMode_) return true;
    return runMode_ == PracticeMode::Conversation && MyCtrl->CharactorName != runCharacter_;
}

void StoryRecordUIRoot::SetStoryIcon() {
    // Choosing a practice kind again starts it from its first row: a run under way ends.
    StopRun();
    if (ToStartPractice != nullptr) {
        if (Image* image = ToStartPractice->GetImage()) image->picture = StoryIcon;
    }
}

void StoryRecordUIRoot::SetConversationIcon() {
    StopRun();
    if (ToStartPractice != nullptr) {
        if (Image* image = ToStartPractice->GetImage()) image->picture = ConversationIcon;
    }
}

void StoryRecordUIRoot::StartStory() {
    // A run needs a row to start from and a kind that walks the rows.
    if (running_ || MyCtrl == nullptr || !IsRun(MyCtrl->CtrlMode) || CurrentRow() == nullptr) return;
    // Without a microphone every take would be silence: say so instead of scoring and
    // reporting a run of them.
    const auto microphone = VoiceRecorder::Microphone(TheEngine());
    if (microphone != VoiceRecorder::MicrophoneState::Ready) {
        if (PanelFeedback != nullptr)
            PanelFeedback->ShowNotice(microphone == VoiceRecorder::MicrophoneState::Missing
                                          ? PracticeNotice::NoMicrophone
                                          : PracticeNotice::NoPermission);
        if (CallMask != nullptr) CallMask->SentenseMaskOff();
        return;
    }
    if (PanelFeedback != nullptr) PanelFeedback->HideNotices();
    running_ = true;
    runMode_ = MyCtrl->CtrlMode;
    runCharacter_ = MyCtrl->CharactorName;
    Hide(ToStartPractice);
    // The watch is started first, so that in a frame where the kind was left it ends the run
    // before the run's own wait is looked at.
    watch_ = StartTask(WatchKind());
    run_ = StartTask(Run());
}

Task<> StoryRecordUIRoot::WatchKind() {
    Completion left{[this] { return KindLeft(); }};
    co_await left;
    watch_ = 0;  // this task ends by itself
    StopRun();
}

Task<> StoryRecordUIRoot::Run() {
    for (;;) {
        const bool heard = co_await ListenToRow();
        // The row is the current one at the moment each step runs.
        const LessonSentenceBtn* row = CurrentRow();
        if (row == nullptr) {
            run_ = 0;  // this task ends by itself
            StopRun();
            co_return;
        }
        if (heard && (runMode_ == PracticeMode::Story || LearnerSpeaks(*row))) {
            co_await CountDown();
            co_await RecordRow();
            if (!MyCtrl->JumpToNext()) {
                co_await NextFrame{};
                break;
            }
            co_await RestBeforeNext();
            continue;
        }
        // Another speaker's line (or a row without audio): on to the next row after a pause.
        if (!MyCtrl->JumpToNext()) break;
        co_await WaitSeconds{1};
    }
    run_ = 0;
    FinishRun();
}

Task<bool> StoryRecordUIRoot::ListenToRow() {
    Show(ListenSentence);
    for (int polls = 0; !HasSound(CurrentRow()); ++polls) {
        if (polls == MissingAudioPolls) co_return false;
        co_await WaitSeconds{1};
    }
    // Played directly: the model audio does not take the arbiter's place.
    std::shared_ptr<SoundSource> model = CurrentRow()->source;
    modelSound_ = model;
    model->Play();
    co_await WaitSeconds{model->Clip()->Length()};
    co_return true;
}

Task<> StoryRecordUIRoot::CountDown() {
    Hide(ListenSentence);
    Show(RecordCountDownUI);
    if (RecordCountDownUI != nullptr) RecordCountDownUI->AddComponent<RecordCountDown>();
    co_await WaitSeconds{3};
    if (RecordCountDownUI != nullptr) RecordCountDownUI->RemoveComponent<RecordCountDown>();
    Hide(RecordCountDownUI);
}

namespace {

// Resumes once the clock has gone `seconds` on from now (as WaitSeconds counts them), or in the
// first frame after `*early` was set. Await it as a named local, like Completion.
class UntilOrEarly {
public:
    UntilOrEarly(double seconds, const bool* early) : seconds_(seconds), early_(early) {}
    bool await_ready() const noexcept { return seconds_ <= 0 || *early_; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        const FrameClock* clock = &h.promise().Clock();
        const double until = clock->Time() + seconds_ - 1e-6;
        const bool* early = early_;
        h.promise().WaitUntil(h, until, [clock, until, early] { return *early || clock->Time() >= until; });
    }
    void await_resume() const noexcept {}

private:
    double seconds_;
    const bool* early_;
};

}  // namespace

Task<> StoryRecordUIRoot::RecordRow() {
    Show(SoundRecord);
    StartRecord();
    // The automatic stop, or the stop control before it.
    UntilOrEarly stopped{nowAudioLength, &stopAsked_};
    co_await stopped;
    Engine& engine = TheEngine();
    if (Recordbar != nullptr) Recordbar->RemoveComponent<RecordbarCount>();
    // A save the file system refused holds the run on the recording step: the stop control
    // then tries the save again and the run goes on from there.
    while (!recorder_.EndRecord(engine, nowWavName)) {
        engine.Log().Write("the recording could not be saved");
        if (PanelFeedback != nullptr) PanelFeedback->ShowNotice(PracticeNotice::SaveFailed);
        stopAsked_ = false;
        Completion again{[this] { return stopAsked_; }};
        co_await again;
    }
    recordStep_ = false;
    if (PanelFeedback != nullptr) PanelFeedback->HideNotices();
    RefreshSpeakSentence();
    const LessonSentenceBtn* row = CurrentRow();
    // A take stopped within half a second holds nothing to score: kept for the player, neither
    // sent nor reported.
    if (recorder_.timeSinceRecordStarted < ShortestRecordingSeconds) {
        if (row != nullptr) {
            takes_[row->MyNum] = {TakeOutcome::State::TooShort, {}, SpeakSentence};
            ++takesVersion_;
        }
    } else {
        // The run moves on while the take is scored: text, number and file are this row's own.
        const std::optional<std::int32_t> number = (row != nullptr && row->MyData != nullptr)
                                                       ? std::optional<std::int32_t>(row->MyData->no)
                                                       : std::nullopt;
        StartTask(ScoreRowTake(row != nullptr ? row->MyNum : -1, number, nowWavName, SpeakSentence));
    }
    Hide(SoundRecord);
}

void StoryRecordUIRoot::StartRecord() {
    const LessonSentenceBtn* row = CurrentRow();
    if (row == nullptr || recorder_.Recording()) return;
    if (!source) source = Owner().Sound();  // a panel driven before its first frame
    recorder_.StartRecord(TheEngine(), source);
    const auto clip = row->source ? row->source->Clip() : nullptr;
    nowAudioLength = (clip ? clip->Length() : 0.0f) * 1.5f;
    nowWavName = std::to_string(row->MyNum) + "temp.wav";
    recordNum.push_back(row->MyNum);
    if (Recordbar != nullptr) {
        Recordbar->RemoveComponent<RecordbarCount>();
        Recordbar->AddComponent<RecordbarCount>().audioTime = nowAudioLength;
    }
    stopAsked_ = false;
    recordStep_ = true;
}

void StoryRecordUIRoot::EndRecord() {
    // Only the recording step on screen listens; a second tap on an ended take does nothing.
    if (running_ && recordStep_) stopAsked_ = true;
}

void StoryRecordUIRoot::CutAudio() { recorder_.CutAudio(TheEngine()); }

Task<> StoryRecordUIRoot::ScoreRowTake(int rowIndex, std::optional<std::int32_t> number, std::string file,
                                       std::string text) {
    Engine& engine = TheEngine();
    takes_[rowIndex] = {TakeOutcome::State::Pending, {}, text};
    ++takesVersion_;
    const TakeScore take = co_await ScoreTake(engine, file, text);
    // A failed scoring loses this sentence only.
    ++takesVersion_;
    if (!take.Scored()) {
        takes_[rowIndex].state = TakeOutcome::State::Failed;
        co_return;
    }
    myResult = *take.result;
    takes_[rowIndex] = {TakeOutcome::State::Scored, myResult, text};
    if (Progress != nullptr) Progress->Record(rowIndex, myResult.Score);
    LearningRecord* records = MyCtrl != nullptr ? MyCtrl->MyRecord.get() : nullptr;
    if (records != nullptr && number) {
        records->StartTask(records->SentenceRecordSend(records->SetData(myResult, text), *number));
    }
}

Task<> StoryRecordUIRoot::RestBeforeNext() {
    Show(RestForNext);
    RestForNextAni({0, -560}, {0, -200}, 0);
    co_await WaitSeconds{2};
    RestForNextAni({0, -200}, {0, -560}, 1);
}

void StoryRecordUIRoot::RestForNextAni(Vec2 StartPos, Vec2 EndPos, float countTime) {
    if (RestForNext == nullptr) return;
    RestForNext->RemoveComponent<RestForNextRoll>();
    RestForNext->AddComponent<RestForNextRoll>().SetValue(StartPos, EndPos, countTime);
}

void StoryRecordUIRoot::FinishRun() {
    running_ = false;
    recordStep_ = false;
    CancelTask(std::exchange(watch_, 0));
    // One step element at a time: the result panel takes the listening step's place.
    Hide(ListenSentence);
    Show(StoryRecordResultRoot);
    if (StoryRecordCtrl != nullptr) StoryRecordCtrl->StartTask(StoryRecordCtrl->StartLoad());
    if (CallMask != nullptr) CallMask->SentenseMaskOff();
}

void StoryRecordUIRoot::StopRun() {
    if (!running_) return;
    running_ = false;
    recordStep_ = false;
    // Whatever step the run awaits ends with it: a wait, a recording's automatic stop.
    CancelTask(std::exchange(run_, 0));
    CancelTask(std::exchange(watch_, 0));
    recorder_.Abandon(TheEngine());
    if (auto model = modelSound_.lock(); model && model->IsPlaying()) model->Stop();
    if (RecordCountDownUI != nullptr) RecordCountDownUI->RemoveComponent<RecordCountDown>();
    if (Recordbar != nullptr) Recordbar->RemoveComponent<RecordbarCount>();
    if (RestForNext != nullptr) RestForNext->RemoveComponent<RestForNextRoll>();
    ReSetBtn();
    if (CallMask != nullptr) CallMask->SentenseMaskOff();
}

void StoryRecordUIRoot::LessonRetry() {
    StopRun();
    Hide(StoryRecordResultRoot);
    // The last run's playback ends with it, so it cannot play into the next run.
    if (StoryRecordCtrl != nullptr && StoryRecordCtrl->source) StoryRecordCtrl->source->Stop();
    if (MyCtrl != nullptr) MyCtrl->LessonRetry();
    recordNum = {};
    takes_.clear();
    ++takesVersion_;
    if (RowFeedback != nullptr) RowFeedback->Clear();
    ReSetBtn();
}

void StoryRecordUIRoot::ReSetBtn() {
    Show(ToStartPractice);
    Hide(ListenSentence);
    Hide(RecordCountDownUI);
    Hide(SoundRecord);
    Hide(RestForNext);
}

}  // namespace quillora
