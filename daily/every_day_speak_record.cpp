/*
 * Slides the record panel and the pages as a pair, swapping the calendar button and slider hint
 * for the close button while the panel is open.
 */
#include "daily/every_day_speak_record.hpp"

#include "daily/every_day_speak_record_ui.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "daily/speak_animations.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void EveryDaySpeakRecord::Start() {
    const Vec2 button{TheEngine().LayoutWidth() * 0.5f, 112};
    Owner().SetSizeDelta(button);
    EveryDaySpeakRecordClose->SetSizeDelta(button);
}

void EveryDaySpeakRecord::Update() {
    // Copied on every Update, so the panel can drop a result once another sentence is in view.
    SpeakRecordUI->SpeakSentence = SpeakSoundBtn->NowSentenceEn;
    SpeakRecordUI->SpeakNo = SpeakSoundBtn->NowSentenceNo;
}

void EveryDaySpeakRecord::OpenRecordUI() {
    EveryDaySpeakRecordClose->Show();
    SpeakSlideAni::Slide(*EveryDaySpeakRecordRoot, PanelShut, PanelOpen, SlideSpeed);
    CallCanlendarBtn->Hide();
    SliderHintText->Hide();
    SpeakSlideAni::Slide(*EveryDaySentencesRoot, PagesRest, PagesUp, SlideSpeed);
}

void EveryDaySpeakRecord::StartByKey() {
    if (TheEngine().KeyBeingPressed() != quillora::Key::R || !RecordStart) return;
    RecordStart->InvokeTap();
}

void EveryDaySpeakRecord::CloseRecordUI() {
    EveryDaySpeakRecordClose->Hide();
    // Also ends the hold on days, so one that arrived during a take shows now.
    SpeakRecordUI->ReSetBtn();
    SpeakSlideAni::Slide(*EveryDaySpeakRecordRoot, PanelOpen, PanelShut, SlideSpeed);
    CallCanlendarBtn->Show();
    SliderHintText->Show();
    // PagesRest.y must equal EveryDaySentencesPage::RestY, which is compared exactly: at any other
    // height the language button stays hidden.
    SpeakSlideAni::Slide(*EveryDaySentencesRoot, PagesUp, PagesRest, SlideSpeed);
}

}  // namespace quillora
