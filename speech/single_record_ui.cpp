#include "speech/single_record_ui.hpp"

#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "speech/kept_take.hpp"
#include "speech/kestrow.hpp"
#include "speech/learning_record.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_take.hpp"
#include "speech/voice_scoring.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
LessonSentenceBtn* RowOf(Element* row) {
    return row != nullptr ? row->GetComponent<LessonSentenceBtn>() : nullptr;
}
}  // namespace

void SingleRecordUI::Start() { source = Owner().Sound(); }

// A scene change in the middle of a recording (a deep link may arrive at any moment) must not
// leave the microphone on.
SingleRecordUI::~SingleRecordUI() { recorder_.Abandon(TheEngine()); }

void SingleRecordUI::Update() {
    Element* row = MyCtrl->nowSentenceObj;
    if (row != nullptr) {
        const LessonSentenceBtn* btn = RowOf(row);
        SpeakSentence = (btn != nullptr && btn->MyData != nullptr) ? btn->MyData->text.value_or("") : "";
        if (LastSentenceObj != row) ReSetBtn();
        LastSentenceObj = row;
    } else {
        SpeakSentence.clear();
    }
}

void SingleRecordUI::ShowStep(const Element& step) {
    for (Element* e :
         {SingleRecordStart.get(), SingleRecordIng.get(), SingleRecordSend.get(), SingleRecordRusult.get()})
        e->SetShown(e == &step);
    Label* label = StepHint->GetLabel();
    if (label == nullptr) return;
    std::string& hint = label->text;
    if (&step == SingleRecordStart.get()) hint = "按下錄音，唸出這個句子";
    // The recording and sending controls' own captions say what is happening; this line says
    // what to do, or nothing.
    if (&step == SingleRecordIng.get()) hint = "大聲唸出這個句子";
    if (&step == SingleRecordSend.get()) hint.clear();
    if (&step == SingleRecordRusult.get()) hint = "看看哪些字要加強，再試一次或聽自己的錄音";
}

void SingleRecordUI::ReSetBtn() {
    ShowStep(*SingleRecordStart);
    Feedback->HideNotices();
}

void SingleRecordUI::BackToStart(PracticeNotice notice) {
    ReSetBtn();
    Feedback->ShowNotice(notice);
    CallMask->SentenseMaskOff();
}

void SingleRecordUI::StartRecord() {
    // Without a microphone a take is silence: say so instead of scoring and reporting it.
    switch (VoiceRecorder::Microphone(TheEngine())) {
        case VoiceRecorder::MicrophoneState::Missing:
            BackToStart(PracticeNotice::NoMicrophone);
            return;
        case VoiceRecorder::MicrophoneState::NotPermitted:
            BackToStart(PracticeNotice::NoPermission);
            return;
        case VoiceRecorder::MicrophoneState::Ready:
            break;
    }
    // The previous take may still be playing; on a phone the microphone would record it.
    if (source && source->IsPlaying()) source->Stop();
    Feedback->Clear();
    recorder_.StartRecord(TheEngine(), source);
    ShowStep(*SingleRecordIng);
}

void SingleRecordUI::CutAudio() { recorder_.CutAudio(TheEngine()); }

void SingleRecordUI::EndRecord() {
    if (!recorder_.Recording()) return;
    Engine& engine = TheEngine();
    recorder_.Stop(engine);
    // A double tap on the record control makes a take nobody spoke: neither sent nor reported.
    if (recorder_.timeSinceRecordStarted < ShortestRecordingSeconds) {
        BackToStart(PracticeNotice::TooShort);
        return;
    }
    // The microphone went away before or early in the take: nothing was heard to score.
    if (recorder_.NoInput()) {
        BackToStart(PracticeNotice::NoMicrophone);
        return;
    }
    // A save the file system refused: the learner is told and can try again.
    if (!recorder_.Save(engine, FileName)) {
        engine.Log().Write("the recording could not be saved");
        BackToStart(PracticeNotice::SaveFailed);
        return;
    }
    // The elements switch before the upload starts, so that an upload finishing at once
    // still ends on the result step.
    ShowStep(*SingleRecordSend);
    StartTask(nowSending());
}

Task<> SingleRecordUI::nowSending() {
    Engine& engine = TheEngine();
    // The list is locked from the recording's start, so the current row is the take's own.
    const TakeScore take = co_await ScoreTake(engine, FileName, SpeakSentence);
    // A failed scoring still moves the panel on, to the result with its message. Silence is no
    // reading: the nothing-heard message, but no band, no row mark, no count and no record.
    const bool heard = take.Heard();
    if (take.Scored()) {
        myResult = *take.result;
        // A word's card plays the take and the row's model audio as recorded (not a slowed copy).
        TakeAudio audio{recorder_.myAudioClip, {}};
        if (LessonSentenceBtn* model = RowOf(MyCtrl->nowSentenceObj)) audio.model.clip = model->ModelClip();
        Feedback->ShowScore(myResult, SpeakSentence, true, std::move(audio));
    } else {
        Feedback->ShowNotice(PracticeNotice::ScoringFailed);
    }
    const int band = heard ? ScoreBand(myResult.Score) : -1;
    if (Image* img = RecordRusultImage->GetImage())
        img->picture = band >= 0 ? ResultIcon[static_cast<std::size_t>(band)] : style::picture::NoScore;
    if (heard) {
        // The learning record names the row current when the reply arrives.
        LearningRecord* records = MyCtrl->MyRecord;
        const LessonSentenceBtn* row = RowOf(MyCtrl->nowSentenceObj);
        if (records != nullptr && row != nullptr && row->MyData != nullptr) {
            records->StartTask(
                records->SentenceRecordSend(records->SetData(myResult, SpeakSentence), row->MyData->no));
        }
        if (row != nullptr && row->MyData != nullptr) {
            if (auto kept = KeptTake(engine, LessonRowKey(*MyCtrl, *row->MyData), myResult,
                                     recorder_.timeSinceRecordStarted, Kestrow::PathFor(engine, FileName)))
                TakeScored.Emit(row->MyNum, *kept);
        }
    }
    ShowStep(*SingleRecordRusult);
    CallMask->SentenseMaskOff();
    if (source) source->SetClip(recorder_.myAudioClip);
}

Task<std::shared_ptr<AudioClip>> SingleRecordUI::CompareModel() {
    LessonSentenceBtn* row = RowOf(MyCtrl->nowSentenceObj);
    if (row == nullptr) co_return nullptr;
    co_return co_await row->ModelAtSpeed();
}

std::shared_ptr<AudioClip> SingleRecordUI::CompareTake() {
    return SingleRecordRusult->Shown() && !recorder_.Recording() ? recorder_.myAudioClip : nullptr;
}

void SingleRecordUI::RetryRecord() { ReSetBtn(); }

void SingleRecordUI::ReplayRecord() {
    if (!source || source->IsPlaying()) return;
    SoundPlayMgn::nowSource = source;
    source->Play();
}

void SingleReplayBtn::Update() {
    if (!SpeakRecordUI->source) return;
    if (Image* img = Owner().GetImage())
        img->picture = SpeakRecordUI->source->IsPlaying() ? PlayBtn : PauseBtn;
}

}  // namespace quillora
