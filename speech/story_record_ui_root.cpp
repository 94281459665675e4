#include "speech/story_record_ui_root.hpp"

#include "app/screen_covers.hpp"
#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "speech/kept_take.hpp"
#include "speech/kestrow.hpp"
#include "speech/learning_record.hpp"
#include "speech/record_indicators.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_take.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

namespace {

bool HasSound(const LessonSentenceBtn* row) { return row != nullptr && row->source && row->source->Clip(); }

}  // namespace

// A scene change in the middle of a recording must not leave the microphone on. The run goes
// first, while the members its steps use are still there.
StoryRecordUIRoot::~StoryRecordUIRoot() {
    StopAllTasks();
    recorder_.Abandon(TheEngine());
}

void StoryRecordUIRoot::Start() { source = Owner().Sound(); }

void StoryRecordUIRoot::Update() {
    RefreshSpeakSentence();
    if (StoryRecordResultRoot->Shown()) ShowTakeOnPlayer();
}

// The result panel explains the take on its player: its score, its words, or why it has none.
void StoryRecordUIRoot::ShowTakeOnPlayer() {
    if (!StoryRecordCtrl->isAudioLoad) return;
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
            return RowFeedback->ShowScore(it->second.result, it->second.text, true, it->second.audio);
        case TakeOutcome::State::Failed:
            return RowFeedback->ShowNotice(PracticeNotice::ScoringFailed);
        case TakeOutcome::State::NoSpeech:
            return RowFeedback->ShowNotice(PracticeNotice::NoSpeech);
        case TakeOutcome::State::NoInput:
            return RowFeedback->ShowNotice(PracticeNotice::NoMicrophone);
        case TakeOutcome::State::TooShort:
            break;
    }
    RowFeedback->ShowNotice(PracticeNotice::TooShort);
}

Task<std::shared_ptr<AudioClip>> StoryRecordUIRoot::CompareModel() {
    const int index = StoryRecordCtrl->nowSound;
    if (!StoryRecordCtrl->isAudioLoad || index < 0 || static_cast<std::size_t>(index) >= recordNum.size())
        co_return nullptr;
    const int number = recordNum[static_cast<std::size_t>(index)];
    for (Element* element : MyCtrl->MyUI->LessonSentenceList) {
        if (auto* row = element->GetComponent<LessonSentenceBtn>(); row != nullptr && row->MyNum == number)
            co_return co_await row->ModelAtSpeed();
    }
    co_return nullptr;
}

std::shared_ptr<AudioClip> StoryRecordUIRoot::CompareTake() {
    const StoryAudioRoot& player = *StoryRecordCtrl;
    const auto index = static_cast<std::size_t>(player.nowSound);
    if (!StoryRecordResultRoot->Shown() || !player.isAudioLoad || index >= player.RecordList.size())
        return nullptr;
    return player.RecordList[index];
}

LessonSentenceBtn* StoryRecordUIRoot::CurrentRow() const {
    Element* row = MyCtrl->nowSentenceObj;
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
    return row.MyData != nullptr && row.MyData->name == MyCtrl->CharactorName;
}

bool StoryRecordUIRoot::KindLeft() const {
    if (MyCtrl->CtrlMode != runMode_) return true;
    if (Covers && Covers->Covered()) return true;
    return runMode_ == PracticeMode::Conversation && MyCtrl->CharactorName != runCharacter_;
}

bool StoryRecordUIRoot::AnyRowToRecord() const {
    int toRecord = 0;
    for (Element* element : MyCtrl->MyUI->LessonSentenceList) {
        const auto* row = element->GetComponent<LessonSentenceBtn>();
        if (row == nullptr || (MyCtrl->CtrlMode != PracticeMode::Story && !LearnerSpeaks(*row))) continue;
        if (!row->AudioFailed()) return true;
        ++toRecord;
    }
    // A role nobody speaks has nothing to record either way: the run plays the lines through.
    return toRecord == 0;
}

void StoryRecordUIRoot::SetStoryIcon() {
    // Choosing a practice kind again starts it from its first row: a run under way ends.
    StopRun();
    if (Image* image = ToStartPractice->GetImage()) image->picture = StoryIcon;
}

void StoryRecordUIRoot::SetConversationIcon() {
    StopRun();
    if (Image* image = ToStartPractice->GetImage()) image->picture = ConversationIcon;
}

void StoryRecordUIRoot::StartStory() {
    // A run needs a row to start from and a kind that walks the rows.
    if (running_ || !IsRun(MyCtrl->CtrlMode) || CurrentRow() == nullptr) return;
    // Without a microphone every take would be silence: say so instead of scoring and
    // reporting a run of them.
    const auto microphone = VoiceRecorder::Microphone(TheEngine());
    if (microphone != VoiceRecorder::MicrophoneState::Ready) {
        PanelFeedback->ShowNotice(microphone == VoiceRecorder::MicrophoneState::Missing
                                      ? PracticeNotice::NoMicrophone
                                      : PracticeNotice::NoPermission);
        CallMask->SentenseMaskOff();
        return;
    }
    // Rows whose audio failed are passed over at once; with none left to record, a run would
    // only walk the list in silence.
    if (!AnyRowToRecord()) {
        PanelFeedback->ShowNotice(PracticeNotice::NoAudio);
        CallMask->SentenseMaskOff();
        return;
    }
    PanelFeedback->HideNotices();
    // It is the whole text: from the first row, whichever row was tapped to preview it.
    MyCtrl->LessonRetry();
    // A new run: the takes of one stopped before are not its own.
    ++runNumber_;
    recordNum = {};
    takes_.clear();
    ++takesVersion_;
    RowFeedback->Clear();
    running_ = true;
    runMode_ = MyCtrl->CtrlMode;
    runCharacter_ = MyCtrl->CharactorName;
    ToStartPractice->Hide();
    StopBtn->Show();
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
        const bool heard = co_await PlaySentenceSound();
        // The row is the current one at the moment each step runs.
        const LessonSentenceBtn* row = CurrentRow();
        if (row == nullptr) {
            run_ = 0;  // this task ends by itself
            StopRun();
            co_return;
        }
        if (heard && (runMode_ == PracticeMode::Story || LearnerSpeaks(*row))) {
            co_await WaitCountDown();
            co_await AutoRecordStop();
            if (!co_await SentenceNext()) break;
            continue;
        }
        // Another speaker's line (or a row without audio): on to the next row after a pause.
        if (!MyCtrl->JumpToNext()) break;
        co_await WaitSeconds{1};
    }
    run_ = 0;
    FinishRun();
}

Task<bool> StoryRecordUIRoot::PlaySentenceSound() {
    ListenSentence->Show();
    for (int polls = 0; !HasSound(CurrentRow()); ++polls) {
        const LessonSentenceBtn* row = CurrentRow();
        if (row == nullptr || row->AudioFailed() || polls == MissingAudioPolls) co_return false;
        co_await WaitSeconds{1};
    }
    // At the learner's speed: a slowed copy not made yet is made now, while the listening step
    // shows; the next row's is started meanwhile, so it is there when the run comes to it.
    LessonSentenceBtn* row = CurrentRow();
    const std::shared_ptr<AudioClip> clip = co_await row->ModelAtSpeed();
    if (!clip) co_return false;
    const auto& rows = MyCtrl->MyUI->LessonSentenceList;
    const auto next = static_cast<std::size_t>(MyCtrl->nowSentenceNum + 1);
    if (next < rows.size()) {
        if (auto* nextRow = rows[next].GetComponent<LessonSentenceBtn>()) nextRow->PrepareModelAtSpeed();
    }
    // Played directly: the model audio does not take the arbiter's place.
    std::shared_ptr<SoundSource> model = row->source;
    modelSound_ = model;
    row->PutOnSource(clip);
    model->Play();
    // The recording that follows is as long as the model the learner heard, slowed or not.
    modelLength_ = clip->Length();
    co_await WaitSeconds{modelLength_};
    co_return true;
}

Task<> StoryRecordUIRoot::WaitCountDown() {
    ListenSentence->Hide();
    RecordCountDownUI->Show();
    RecordCountDownUI->AddComponent<RecordCountDown>();
    co_await WaitSeconds{3};
    RecordCountDownUI->RemoveComponent<RecordCountDown>();
    RecordCountDownUI->Hide();
    SoundRecord->Show();
    StartRecord();
}

void StoryRecordUIRoot::StartRecord() {
    const LessonSentenceBtn* row = CurrentRow();
    if (row == nullptr || recorder_.Recording()) return;
    if (!source) source = Owner().Sound();  // a panel driven before its first frame
    recorder_.StartRecord(TheEngine(), source);
    nowAudioLength = modelLength_ * 1.5f;
    nowWavName = std::to_string(row->MyNum) + "temp.wav";
    recordNum.push_back(row->MyNum);
    Recordbar->RemoveComponent<RecordbarCount>();
    Recordbar->AddComponent<RecordbarCount>().audioTime = nowAudioLength;
    stopAsked_ = false;
    recordStep_ = true;
}

Task<> StoryRecordUIRoot::AutoRecordStop() {
    if (!recordStep_) co_return;
    // Or in the first frame after the stop control was used.
    WaitSecondsOr stopped{nowAudioLength, [this] { return stopAsked_; }};
    co_await stopped;
    Engine& engine = TheEngine();
    Recordbar->RemoveComponent<RecordbarCount>();
    // A save the file system refused holds the run: the take is over (the microphone is off),
    // the panel says so and its control tries the save again; 停止 ends the run instead.
    while (!recorder_.EndRecord(engine, nowWavName)) {
        engine.Log().Write("the recording could not be saved");
        recordStep_ = false;
        SoundRecord->Hide();
        SaveFailedStep->Show();
        PanelFeedback->ShowNotice(PracticeNotice::SaveFailed);
        saveRetry_ = false;
        Completion again{[this] { return saveRetry_; }};
        co_await again;
    }
    recordStep_ = false;
    SaveFailedStep->Hide();
    PanelFeedback->HideNotices();
    RefreshSpeakSentence();
    // A take stopped within half a second holds nothing to score, nor one the microphone gave
    // nothing for (it went away): kept for the player, neither sent nor reported.
    const bool tooShort = recorder_.timeSinceRecordStarted < ShortestRecordingSeconds;
    if (tooShort || recorder_.NoInput()) {
        if (!tooShort) PanelFeedback->ShowNotice(PracticeNotice::NoMicrophone);
        if (const LessonSentenceBtn* row = CurrentRow()) {
            takes_[row->MyNum] = {
                tooShort ? TakeOutcome::State::TooShort : TakeOutcome::State::NoInput, {}, SpeakSentence, {}};
            ++takesVersion_;
        }
    } else {
        StartTask(nowSending());
    }
    SoundRecord->Hide();
}

void StoryRecordUIRoot::EndRecord() {
    // Only the recording step on screen listens; a second tap on an ended take does nothing.
    if (running_ && recordStep_) stopAsked_ = true;
}

void StoryRecordUIRoot::StopStory() { StopRun(); }

void StoryRecordUIRoot::RetrySave() {
    if (running_ && SaveFailedStep->Shown()) saveRetry_ = true;
}

void StoryRecordUIRoot::CutAudio() { recorder_.CutAudio(TheEngine()); }

Task<> StoryRecordUIRoot::nowSending() {
    Engine& engine = TheEngine();
    // The run moves on while this waits: text, number and file are this take's own, taken in
    // the first step, which runs as the task starts.
    const std::string text = SpeakSentence;
    const LessonSentenceBtn* row = CurrentRow();
    const std::optional<std::int32_t> number = (row != nullptr && row->MyData != nullptr)
                                                   ? std::optional<std::int32_t>(row->MyData->no)
                                                   : std::nullopt;
    const std::string file = nowWavName;
    const int rowIndex = row != nullptr ? row->MyNum : -1;
    const double seconds = recorder_.timeSinceRecordStarted;
    const std::optional<SentenceKey> key = (row != nullptr && row->MyData != nullptr)
                                               ? std::optional(LessonRowKey(*MyCtrl, *row->MyData))
                                               : std::nullopt;
    const int run = runNumber_;
    // The cards of its words play the take and the row's model as recorded (not a slowed copy).
    TakeAudio audio{recorder_.myAudioClip, {}};
    if (LessonSentenceBtn* model = CurrentRow()) audio.model.clip = model->ModelClip();
    takes_[rowIndex] = {TakeOutcome::State::Pending, {}, text, audio};
    ++takesVersion_;
    const TakeScore take = co_await ScoreTake(engine, file, text);
    // A reply that comes once another run has started is not among that run's takes (it still
    // is the learner's reading of its row: the row's mark and the learning record).
    const bool thisRun = run == runNumber_;
    if (thisRun) ++takesVersion_;
    // A failed scoring loses this sentence only; silence is no reading and earns nothing.
    if (!take.Heard()) {
        if (thisRun)
            takes_[rowIndex].state =
                take.Scored() ? TakeOutcome::State::NoSpeech : TakeOutcome::State::Failed;
        co_return;
    }
    myResult = *take.result;
    if (thisRun) takes_[rowIndex] = {TakeOutcome::State::Scored, myResult, text, std::move(audio)};
    if (key) {
        if (auto kept = KeptTake(engine, *key, myResult, seconds, Kestrow::PathFor(engine, file)))
            TakeScored.Emit(rowIndex, *kept);
    }
    LearningRecord* records = MyCtrl->MyRecord;
    if (records != nullptr && number) {
        records->StartTask(records->SentenceRecordSend(records->SetData(myResult, text), *number));
    }
}

Task<bool> StoryRecordUIRoot::SentenceNext() {
    if (!MyCtrl->JumpToNext()) {
        co_await NextFrame{};
        co_return false;
    }
    RestForNext->Show();
    RestForNextAni({0, -560}, {0, -200}, 0);
    co_await WaitSeconds{2};
    RestForNextAni({0, -200}, {0, -560}, 1);
    co_return true;
}

void StoryRecordUIRoot::RestForNextAni(Vec2 StartPos, Vec2 EndPos, float countTime) {
    RestForNext->RemoveComponent<RestForNextRoll>();
    RestForNext->AddComponent<RestForNextRoll>().SetValue(StartPos, EndPos, countTime);
}

void StoryRecordUIRoot::FinishRun() {
    running_ = false;
    recordStep_ = false;
    StopBtn->Hide();
    CancelTask(std::exchange(watch_, 0));
    // One step element at a time: the result panel takes the listening step's place.
    ListenSentence->Hide();
    StoryRecordResultRoot->Show();
    StoryRecordCtrl->StartTask(StoryRecordCtrl->StartLoad());
    CallMask->SentenseMaskOff();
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
    RecordCountDownUI->RemoveComponent<RecordCountDown>();
    Recordbar->RemoveComponent<RecordbarCount>();
    RestForNext->RemoveComponent<RestForNextRoll>();
    ReSetBtn();
    CallMask->SentenseMaskOff();
}

void StoryRecordUIRoot::LessonRetry() {
    StopRun();
    StoryRecordResultRoot->Hide();
    // The last run's playback ends with it, so it cannot play into the next run.
    if (StoryRecordCtrl->source) StoryRecordCtrl->source->Stop();
    MyCtrl->LessonRetry();
    recordNum = {};
    takes_.clear();
    ++takesVersion_;
    RowFeedback->Clear();
    ReSetBtn();
}

void StoryRecordUIRoot::ReSetBtn() {
    ToStartPractice->Show();
    ListenSentence->Hide();
    RecordCountDownUI->Hide();
    SoundRecord->Hide();
    SaveFailedStep->Hide();
    RestForNext->Hide();
    StopBtn->Hide();
}

}  // namespace quillora
