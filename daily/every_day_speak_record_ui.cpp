#include "daily/every_day_speak_record_ui.hpp"

#include "app/system_setting.hpp"
#include "daily/record_rusult_beta.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/sound_play_mgn.hpp"
#include "speech/kestrow.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

// ---- EveryDaySpeakRecordUI

void EveryDaySpeakRecordUI::Remap(const CloneMap& map) {
    EveryDaySpeakRecordStart = map(EveryDaySpeakRecordStart);
    EveryDaySpeakRecordIng = map(EveryDaySpeakRecordIng);
    EveryDaySpeakRecordSend = map(EveryDaySpeakRecordSend);
    EveryDaySpeakRecordRusult = map(EveryDaySpeakRecordRusult);
    CallMask = map(CallMask);
    MyResultBeta = map(MyResultBeta);
    RecordRusultImage = map(RecordRusultImage);
}

// A scene change in the middle of a recording must not leave the microphone on.
EveryDaySpeakRecordUI::~EveryDaySpeakRecordUI() { recorder_.Abandon(TheEngine()); }

void EveryDaySpeakRecordUI::Start() { source = Owner().Sound(); }

void EveryDaySpeakRecordUI::ShowStep(Element* step) {
    for (Element* e : {EveryDaySpeakRecordStart, EveryDaySpeakRecordIng, EveryDaySpeakRecordSend,
                       EveryDaySpeakRecordRusult}) {
        if (e != nullptr) e->SetShown(e == step);
    }
}

void EveryDaySpeakRecordUI::ReSetBtn() { ShowStep(EveryDaySpeakRecordStart); }

void EveryDaySpeakRecordUI::StartRecord() {
    // The daily panel leaves the sound that is playing alone: no registration.
    recorder_.StartRecord(TheEngine(), nullptr);
    if (EveryDaySpeakRecordStart != nullptr) EveryDaySpeakRecordStart->Hide();
    if (EveryDaySpeakRecordIng != nullptr) EveryDaySpeakRecordIng->Show();
}

void EveryDaySpeakRecordUI::CutAudio() { recorder_.CutAudio(TheEngine()); }

void EveryDaySpeakRecordUI::EndRecord() {
    if (!recorder_.Recording() && !recorder_.SavePending()) return;
    // A save the file system refused ends the step here, on the recording control, which then
    // tries the save again.
    if (!recorder_.EndRecord(TheEngine(), FileName)) {
        TheEngine().Log().Write("the recording could not be saved");
        return;
    }
    // The controls switch before the upload starts, so an upload that ends at once still
    // ends on the result.
    if (EveryDaySpeakRecordIng != nullptr) EveryDaySpeakRecordIng->Hide();
    if (EveryDaySpeakRecordSend != nullptr) EveryDaySpeakRecordSend->Show();
    StartTask(nowSending());
}

Task EveryDaySpeakRecordUI::nowSending() {
    Engine& engine = TheEngine();
    const std::string base = SystemSetting::ERSUrl.value_or("");
    const HttpResponse file =
        co_await engine.Http().ReadLocal(FileAddress(Kestrow::PathFor(engine, FileName)));
    // The sentence of the page in view when the request is formed.
    auto request =
        engine.Http().Post(ScoringAddress(base, SpeakSentence), {}, file.body, RequestDeadlines::Scoring);
    engine.Log().Write("waiting");
    const HttpResponse reply = co_await request;
    bool scored = false;
    if (reply.Failed()) {
        engine.Log().Write(reply.error);
    } else {
        std::string why;
        // A reply without a usable score (not a JSON object, no finite Score) ends like a failed
        // request: result shown, no details.
        if (ReadScoringReply(reply.Text(), myResult, &why)) {
            scored = true;
            const int band = ScoreBand(myResult.Score);
            if (band >= 0 && RecordRusultImage != nullptr) {
                if (Image* image = RecordRusultImage->GetImage())
                    image->picture = ResultIcon[static_cast<std::size_t>(band)];
            }
        } else {
            engine.Log().Write("the scoring reply is unusable: " + why);
        }
    }
    engine.Log().Write(SpeakSentence);
    if (EveryDaySpeakRecordSend != nullptr) EveryDaySpeakRecordSend->Hide();
    if (EveryDaySpeakRecordRusult != nullptr) EveryDaySpeakRecordRusult->Show();
    if (scored && SystemSetting::exeMode == "beta" && MyResultBeta != nullptr)
        MyResultBeta->ShowResult(myResult);
    if (CallMask != nullptr) CallMask->RecordbtnMaskOff();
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
    if (SpeakRecordUI == nullptr || !SpeakRecordUI->source) return;
    if (Image* image = Owner().GetImage())
        image->picture = SpeakRecordUI->source->IsPlaying() ? PlayBtn : PauseBtn;
}

}  // namespace quillora
