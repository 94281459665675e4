#include "speech/single_record_ui.hpp"

#include "app/system_setting.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/option_widgets.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"
#include "playback/sound_play_mgn.hpp"
#include "speech/kestrow.hpp"
#include "speech/learning_record.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {

namespace {
LessonSentenceBtn* RowOf(Element* row) {
    return row != nullptr ? row->GetComponent<LessonSentenceBtn>() : nullptr;
}
}  // namespace

void SingleRecordUI::Remap(const CloneMap& map) {
    MyCtrl = map(MyCtrl);
    SingleRecordStart = map(SingleRecordStart);
    SingleRecordIng = map(SingleRecordIng);
    SingleRecordSend = map(SingleRecordSend);
    SingleRecordRusult = map(SingleRecordRusult);
    CallMask = map(CallMask);
    RecordRusultImage = map(RecordRusultImage);
    LastSentenceObj = map(LastSentenceObj);
}

void SingleRecordUI::Start() { source = Owner().Sound(); }

// A scene change in the middle of a recording (a deep link may arrive at any moment) must not
// leave the microphone on.
SingleRecordUI::~SingleRecordUI() { recorder_.Abandon(TheEngine()); }

void SingleRecordUI::Update() {
    Element* row = MyCtrl != nullptr ? MyCtrl->nowSentenceObj : nullptr;
    if (row != nullptr) {
        const LessonSentenceBtn* btn = RowOf(row);
        SpeakSentence = (btn != nullptr && btn->MyData != nullptr) ? btn->MyData->text.value_or("") : "";
        if (LastSentenceObj != row) ReSetBtn();
        LastSentenceObj = row;
    } else {
        SpeakSentence.clear();
    }
}

void SingleRecordUI::ShowStep(Element* step) {
    for (Element* e : {SingleRecordStart, SingleRecordIng, SingleRecordSend, SingleRecordRusult}) {
        if (e != nullptr) e->SetShown(e == step);
    }
}

void SingleRecordUI::ReSetBtn() { ShowStep(SingleRecordStart); }

void SingleRecordUI::StartRecord() {
    recorder_.StartRecord(TheEngine(), source);
    if (SingleRecordStart != nullptr) SingleRecordStart->Hide();
    if (SingleRecordIng != nullptr) SingleRecordIng->Show();
}

void SingleRecordUI::CutAudio() { recorder_.CutAudio(TheEngine()); }

void SingleRecordUI::EndRecord() {
    if (!recorder_.Recording() && !recorder_.SavePending()) return;
    // A save the file system refused ends the step here, on the recording element; the stop
    // control then tries the save again.
    if (!recorder_.EndRecord(TheEngine(), FileName)) {
        TheEngine().Log().Write("the recording could not be saved");
        return;
    }
    // The elements switch before the upload starts, so that an upload finishing at once
    // still ends on the result step.
    if (SingleRecordIng != nullptr) SingleRecordIng->Hide();
    if (SingleRecordSend != nullptr) SingleRecordSend->Show();
    StartTask(nowSending());
}

Task SingleRecordUI::nowSending() {
    Engine& engine = TheEngine();
    const std::string base = SystemSetting::ERSUrl.value_or("");
    const HttpResponse file =
        co_await engine.Http().ReadLocal(FileAddress(Kestrow::PathFor(engine, FileName)));
    // The text of the row that is current when the request is formed.
    const std::string url = ScoringAddress(base, SpeakSentence);
    auto request = engine.Http().Post(url, {}, file.body);
    engine.Log().Write("waiting");
    const HttpResponse reply = co_await request;
    VoiceResult parsed;
    // A reply that is not a JSON object counts as a failed scoring: the panel still moves on.
    if (!reply.Failed() && ReadJson(reply.Text(), parsed)) {
        myResult = std::move(parsed);
        const int band = ScoreBand(myResult.Score);
        if (band >= 0 && RecordRusultImage != nullptr) {
            if (Image* img = RecordRusultImage->GetImage())
                img->picture = ResultIcon[static_cast<std::size_t>(band)];
        }
        // The learning record names the row current when the reply arrives.
        LearningRecord* records = MyCtrl != nullptr ? MyCtrl->MyRecord : nullptr;
        const LessonSentenceBtn* row = RowOf(MyCtrl != nullptr ? MyCtrl->nowSentenceObj : nullptr);
        if (records != nullptr && row != nullptr && row->MyData != nullptr) {
            records->StartTask(
                records->SentenceRecordSend(records->SetData(myResult, SpeakSentence), row->MyData->no));
        }
    }
    engine.Log().Write(SpeakSentence);
    if (SingleRecordSend != nullptr) SingleRecordSend->Hide();
    if (SingleRecordRusult != nullptr) SingleRecordRusult->Show();
    if (CallMask != nullptr) CallMask->SentenseMaskOff();
    if (source) source->SetClip(recorder_.myAudioClip);
}

void SingleRecordUI::RetryRecord() { ReSetBtn(); }

void SingleRecordUI::ReplayRecord() {
    if (!source || source->IsPlaying()) return;
    SoundPlayMgn::nowSource = source;
    source->Play();
}

void SingleReplayBtn::Update() {
    if (SpeakRecordUI == nullptr || !SpeakRecordUI->source) return;
    if (Image* img = Owner().GetImage())
        img->picture = SpeakRecordUI->source->IsPlaying() ? PlayBtn : PauseBtn;
}

}  // namespace quillora
