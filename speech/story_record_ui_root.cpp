#include "speech/story_record_ui_root.hpp"

#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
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

// A scene change in the middle of a recording must not leave the microphone on.
StoryRecordUIRoot::~StoryRecordUIRoot() { recorder_.Abandon(TheEngine()); }

void StoryRecordUIRoot::Start() { source = Owner().Sound(); }

void StoryRecordUIRoot::Update() {
    RefreshSpeakSentence();
    if (running_ && KindLeft()) StopRun();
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

bool StoryRecordUIRoot::RunGoesOn(int run) {
    if (run != run_ || !running_) return false;
    if (KindLeft()) {
        StopRun();
        return false;
    }
    return true;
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
    ++run_;
    runMode_ = MyCtrl->CtrlMode;
    runCharacter_ = MyCtrl->CharactorName;
    Hide(ToStartPractice);
    StartTask(PlaySentenceSound());
}

Task<> StoryRecordUIRoot::PlaySentenceSound() {
    const int run = run_;
    Show(ListenSentence);
    // The row is the current one at the moment each step runs.
    bool heard = true;
    for (int polls = 0; !HasSound(CurrentRow()); ++polls) {
        if (polls == MissingAudioPolls) {
            heard = false;
            break;
        }
        co_await WaitSeconds{1};
        if (!RunGoesOn(run)) co_return;
    }
    if (heard) {
        // Played directly: the model audio does not take the arbiter's place.
        std::shared_ptr<SoundSource> model = CurrentRow()->source;
        modelSound_ = model;
        model->Play();
        co_await WaitSeconds{model->Clip()->Length()};
        if (!RunGoesOn(run)) co_return;
    }
    const LessonSentenceBtn* row = CurrentRow();
    if (row == nullptr) co_return;
    if (heard && (MyCtrl->CtrlMode == PracticeMode::Story || LearnerSpeaks(*row))) {
        StartTask(WaitCountDown());
        co_return;
    }
    // Another speaker's line (or a row without audio): on to the next row after a pause.
    if (!MyCtrl->JumpToNext()) {
        FinishRun();
        co_return;
    }
    co_await WaitSeconds{1};
    if (!RunGoesOn(run)) co_return;
    StartTask(PlaySentenceSound());
}

Task<> StoryRecordUIRoot::WaitCountDown() {
    const int run = run_;
    Hide(ListenSentence);
    Show(RecordCountDownUI);
    if (RecordCountDownUI != nullptr) RecordCountDownUI->AddComponent<RecordCountDown>();
    co_await WaitSeconds{3};
    if (!RunGoesOn(run)) co_return;
    if (RecordCountDownUI != nullptr) RecordCountDownUI->RemoveComponent<RecordCountDown>();
    Hide(RecordCountDownUI);
    Show(SoundRecord);
    StartRecord();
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
    ++take_;
    StartTask(AutoRecordStop());
}

Task<> StoryRecordUIRoot::AutoRecordStop() {
    const int run = run_;
    const int take = take_;
    co_await WaitSeconds{nowAudioLength};
    if (!RunGoesOn(run)) co_return;
    // An early stop ended this take already; the automatic stop never ends a later one.
    if (take != take_ || !recorder_.Recording()) co_return;
    if (SoundRecord != nullptr && SoundRecord->Shown()) EndRecord();
}

void StoryRecordUIRoot::CutAudio() { recorder_.CutAudio(TheEngine()); }

void StoryRecordUIRoot::EndRecord() {
    if (!recorder_.Recording() && !recorder_.SavePending()) return;
    if (running_ && !RunGoesOn(run_)) return;
    if (Recordbar != nullptr) Recordbar->RemoveComponent<RecordbarCount>();
    // A save the file system refused ends the run on the recording step; the stop control
    // then tries the save again and the run goes on from there.
    if (!recorder_.EndRecord(TheEngine(), nowWavName)) {
        TheEngine().Log().Write("the recording could not be saved");
        if (PanelFeedback != nullptr) PanelFeedback->ShowNotice(PracticeNotice::SaveFailed);
        return;
    }
    if (PanelFeedback != nullptr) PanelFeedback->HideNotices();
    RefreshSpeakSentence();
    // A take stopped within half a second holds nothing to score: kept for the player, neither
    // sent nor reported.
    if (recorder_.timeSinceRecordStarted < ShortestRecordingSeconds) {
        if (const LessonSentenceBtn* row = CurrentRow()) {
            takes_[row->MyNum] = {TakeOutcome::State::TooShort, {}, SpeakSentence};
            ++takesVersion_;
        }
    } else {
        StartTask(nowSending());
    }
    Hide(SoundRecord);
    StartTask(SentenceNext());
}

Task<> StoryRecordUIRoot::nowSending() {
    Engine& engine = TheEngine();
    // The run moves on while this waits: text, number and file are this sentence's own.
    const std::string text = SpeakSentence;
    const LessonSentenceBtn* row = CurrentRow();
    const std::optional<std::int32_t> number = (row != nullptr && row->MyData != nullptr)
                                                   ? std::optional<std::int32_t>(row->MyData->no)
                                                   : std::nullopt;
    const std::string file = nowWavName;
    const int rowIndex = row != nullptr ? row->MyNum : -1;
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

Task<> StoryRecordUIRoot::SentenceNext() {
    const int run = run_;
    if (MyCtrl == nullptr || !MyCtrl->JumpToNext()) {
        co_await NextFrame{};
        if (!RunGoesOn(run)) co_return;
        FinishRun();
        co_return;
    }
    Show(RestForNext);
    RestForNextAni({0, -560}, {0, -200}, 0);
    co_await WaitSeconds{2};
    if (!RunGoesOn(run)) co_return;
    RestForNextAni({0, -200}, {0, -560}, 1);
    StartTask(PlaySentenceSound());
}

void StoryRecordUIRoot::RestForNextAni(Vec2 StartPos, Vec2 EndPos, float countTime) {
    if (RestForNext == nullptr) return;
    RestForNext->RemoveComponent<RestForNextRoll>();
    RestForNext->AddComponent<RestForNextRoll>().SetValue(StartPos, EndPos, countTime);
}

void StoryRecordUIRoot::FinishRun() {
    running_ = false;
    // One step element at a time: the result panel takes the listening step's place.
    Hide(ListenSentence);
    Show(StoryRecordResultRoot);
    if (StoryRecordCtrl != nullptr) StoryRecordCtrl->StartTask(StoryRecordCtrl->StartLoad());
    if (CallMask != nullptr) CallMask->SentenseMaskOff();
}

void StoryRecordUIRoot::StopRun() {
    if (!running_) return;
    running_ = false;
    ++run_;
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
