#include "daily/every_day_speak_record_ui.hpp"

#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "speech/kestrow.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_take.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

// ---- EveryDaySpeakRecordUI

// A scene change in the middle of a recording must not leave the microphone on.
EveryDaySpeakRecordUI::~EveryDaySpeakRecordUI() { recorder_.Abandon(TheEngine()); }

void EveryDaySpeakRecordUI::Start() { source = Owner().Sound(); }

void EveryDaySpeakRecordUI::ShowStep(const Element& step) {
    for (Element* e : {&*EveryDaySpeakRecordStart, &*EveryDaySpeakRecordIng, &*EveryDaySpeakRecordSend,
                       &*EveryDaySpeakRecordRusult})
        e->SetShown(e == &step);
    Label* label = StepHint->GetLabel();
    if (label == nullptr) return;
    std::string& hint = label->text;
    if (&step == &*EveryDaySpeakRecordStart) hint = "看著上面的句子，按下麥克風大聲唸出來";
    if (&step == &*EveryDaySpeakRecordIng) hint = "錄音中…唸完請按結束";
    if (&step == &*EveryDaySpeakRecordSend) hint = "評分中，請稍候…";
    // The result's own line says what to do next.
    if (&step == &*EveryDaySpeakRecordRusult) hint.clear();
}

void EveryDaySpeakRecordUI::ReSetBtn() {
    ShowStep(*EveryDaySpeakRecordStart);
    Feedback->Clear();
}

void EveryDaySpeakRecordUI::BackToStart(PracticeNotice notice) {
    ReSetBtn();
    Feedback->ShowNotice(notice);
    CallMask->SentenseMaskOff();
    CallMask->SoundbtnMaskOff();
    CallMask->RecordbtnMaskOff();
}

void EveryDaySpeakRecordUI::StartRecord() {
    // Without a microphone a take is silence: say so instead of scoring it.
    switch (VoiceRecorder::Microphone(TheEngine())) {
        case VoiceRecorder::MicrophoneState::Missing:
            return BackToStart(PracticeNotice::NoMicrophone);
        case VoiceRecorder::MicrophoneState::NotPermitted:
            return BackToStart(PracticeNotice::NoPermission);
        case VoiceRecorder::MicrophoneState::Ready:
            break;
    }
    // The previous take may still be playing; on a phone the microphone would record it.
    if (source && source->IsPlaying()) source->Stop();
    Feedback->Clear();
    // The daily panel leaves the sound that is playing alone: no registration.
    recorder_.StartRecord(TheEngine(), nullptr);
    ShowStep(*EveryDaySpeakRecordIng);
}

void EveryDaySpeakRecordUI::CutAudio() { recorder_.CutAudio(TheEngine()); }

void EveryDaySpeakRecordUI::EndRecord() {
    if (!recorder_.Recording()) return;
    Engine& engine = TheEngine();
    recorder_.Stop(engine);
    // A double tap on the record control makes a take nobody spoke: not sent.
    if (recorder_.timeSinceRecordStarted < ShortestRecordingSeconds)
        return BackToStart(PracticeNotice::TooShort);
    // A save the file system refused: the learner is told and can try again.
    if (!recorder_.Save(engine, FileName)) {
        engine.Log().Write("the recording could not be saved");
        return BackToStart(PracticeNotice::SaveFailed);
    }
    // The controls switch before the upload starts, so an upload that ends at once still
    // ends on the result.
    ShowStep(*EveryDaySpeakRecordSend);
    StartTask(nowSending());
}

Task<> EveryDaySpeakRecordUI::nowSending() {
    Engine& engine = TheEngine();
    // The sentence of the page in view when the take is sent.
    const TakeScore take = co_await ScoreTake(engine, FileName, SpeakSentence);
    // A failed scoring ends on the result too, without details.
    const bool scored = take.Scored();
    if (scored) {
        myResult = *take.result;
        const int band = ScoreBand(myResult.Score);
        if (band >= 0) {
            if (Image* image = RecordRusultImage->GetImage())
                image->picture = ResultIcon[static_cast<std::size_t>(band)];
        }
    }
    // In the run mode "beta" the detailed result shows the words, with the scorer's picture.
    if (scored) Feedback->ShowScore(myResult, SpeakSentence, SystemSetting::Mode() != RunMode::Beta);
    if (!scored) Feedback->ShowNotice(PracticeNotice::ScoringFailed);
    engine.Log().Write("scored", SpeakSentence);
    ShowStep(*EveryDaySpeakRecordRusult);
    if (scored && SystemSetting::Mode() == RunMode::Beta) MyResultBeta->ShowResult(myResult);
    CallMask->RecordbtnMaskOff();
    if (source) source->SetClip(recorder_.myAudioClip);
}

void EveryDaySpeakRecordUI::RetryRecord() { ReSetBtn(); }

void EveryDaySpeakRecordUI::ReplayRecord() {
    if (!source || source->IsPlaying()) return;
    SoundPlayMgn::nowSource = source;
    source->Play();
}

// ---- RecordRusultRePlay

void RecordRusultRePlay::Update() {
    if (!SpeakRecordUI->source) return;
    if (Image* image = Owner().GetImage())
        image->picture = SpeakRecordUI->source->IsPlaying() ? PlayBtn : PauseBtn;
}

}  // namespace quillora
