#include "daily/every_day_speak_record_ui.hpp"

#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "speech/kept_take.hpp"
#include "speech/kestrow.hpp"
#include "speech/result_feedback.hpp"
#include "speech/score_take.hpp"
#include "speech/voice_scoring.hpp"
#include "ui/style.hpp"

namespace quillora {

// ---- EveryDaySpeakRecordUI

// A scene change in the middle of a recording must not leave the microphone on.
EveryDaySpeakRecordUI::~EveryDaySpeakRecordUI() { recorder_.Abandon(TheEngine()); }

void EveryDaySpeakRecordUI::Start() { source = Owner().Sound(); }

void EveryDaySpeakRecordUI::Update() {
    // Another page (or another day) under a result: the result was the other sentence's.
    if (EveryDaySpeakRecordRusult->Shown() && SpeakSentence != takeSentence_) ReSetBtn();
}

void EveryDaySpeakRecordUI::ShowStep(const Element& step) {
    for (Element* e : {&*EveryDaySpeakRecordStart, &*EveryDaySpeakRecordIng, &*EveryDaySpeakRecordSend,
                       &*EveryDaySpeakRecordRusult})
        e->SetShown(e == &step);
    // Ready again: no take is under way, so a day that came meanwhile may show.
    if (&step == &*EveryDaySpeakRecordStart) Days->HoldDays(false);
    Label* label = StepHint->GetLabel();
    if (label == nullptr) return;
    std::string& hint = label->text;
    // The controls' own captions say what is happening; this line says what to do.
    if (&step == &*EveryDaySpeakRecordStart) hint = "看著上面的句子，按下麥克風大聲唸出來";
    if (&step == &*EveryDaySpeakRecordIng) hint = "大聲唸出上面的句子";
    // The sending control's caption says it all, and the result's own line says what to do next.
    if (&step == &*EveryDaySpeakRecordSend || &step == &*EveryDaySpeakRecordRusult) hint.clear();
}

void EveryDaySpeakRecordUI::ReSetBtn() {
    ShowStep(*EveryDaySpeakRecordStart);
    Feedback->Clear();
}

void EveryDaySpeakRecordUI::BackToStart(std::optional<PracticeNotice> notice) {
    ReSetBtn();
    if (notice) Feedback->ShowNotice(*notice);
    CallMask->SentenseMaskOff();
    CallMask->SoundbtnMaskOff();
    CallMask->RecordbtnMaskOff();
}

void EveryDaySpeakRecordUI::StartRecord() {
    // A page without a sentence offers nothing to practise (its start control is covered; this
    // holds for any other way in).
    if (SpeakSentence.empty()) return BackToStart(std::nullopt);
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
    // The take is this sentence's, whatever arrives before it is scored.
    takeSentence_ = SpeakSentence;
    takeKey_ = {};
    takeKey_.kind = TakeKind::Daily;
    takeKey_.day = Days->nowDay;
    takeKey_.no = SpeakNo;
    takeKey_.text = SpeakSentence;
    takeModelUrl_ = ModelSound ? ModelSound->AudioUrl() : std::string();
    Days->HoldDays(true);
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
    // The microphone went away before or early in the take: nothing was heard to score.
    if (recorder_.NoInput()) return BackToStart(PracticeNotice::NoMicrophone);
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
    // The take's sentence and its audio, the model of its words' cards, as they were when it started.
    const TakeAudio audio{recorder_.myAudioClip, {nullptr, takeModelUrl_}};
    const TakeScore take = co_await ScoreTake(engine, FileName, takeSentence_);
    // A failed scoring ends on the result too, without details; so does silence, which is no
    // reading: neither leaves a band or the details of an earlier take beside its message.
    const bool scored = take.Scored();
    const bool heard = take.Heard();
    if (scored) myResult = *take.result;
    if (heard) {
        if (auto kept = KeptTake(engine, takeKey_, myResult, recorder_.timeSinceRecordStarted,
                                 Kestrow::PathFor(engine, FileName)))
            TakeScored.Emit(*kept);
    }
    const int band = heard ? ScoreBand(myResult.Score) : -1;
    if (Image* image = RecordRusultImage->GetImage())
        image->picture = band >= 0 ? ResultIcon[static_cast<std::size_t>(band)] : style::picture::NoScore;
    // In the run mode "beta" the detailed result shows the words, with the scorer's picture.
    const bool beta = SystemSetting::Mode() == RunMode::Beta;
    if (scored) Feedback->ShowScore(myResult, takeSentence_, !beta, audio);
    if (!scored) Feedback->ShowNotice(PracticeNotice::ScoringFailed);
    ShowStep(*EveryDaySpeakRecordRusult);
    if (heard && beta) {
        MyResultBeta->ShowResult(myResult);
    } else {
        MyResultBeta->Clear();
    }
    CallMask->RecordbtnMaskOff();
    if (source) source->SetClip(recorder_.myAudioClip);
}

Task<std::shared_ptr<AudioClip>> EveryDaySpeakRecordUI::CompareModel() {
    EveryDaySpeakSound* sound = ModelSound;
    // The button plays the sentence in view; the result is only there while that is the take's.
    if (sound == nullptr || sound->NowSentenceEn != takeSentence_) co_return nullptr;
    co_return co_await sound->ModelAtSpeed();
}

std::shared_ptr<AudioClip> EveryDaySpeakRecordUI::CompareTake() {
    return EveryDaySpeakRecordRusult->Shown() && !recorder_.Recording() ? recorder_.myAudioClip : nullptr;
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
