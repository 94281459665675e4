/*
 * Opens and closes the record panel by sliding it and the pages in opposite roles between fixed
 * positions. While the panel is open the close button is shown and the calendar button and slider
 * hint are hidden; closing reverses this. Each element is optional, and a null one is skipped
 * without stopping the rest.
 */
#include "daily/every_day_speak_record.hpp"

#include "daily/every_day_speak_record_ui.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "daily/speak_animations.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void EveryDaySpeakRecord::Remap(const CloneMap& map) {
    SpeakRecordUI = map(SpeakRecordUI);
    SpeakSoundBtn = map(SpeakSoundBtn);
    EveryDaySpeakRecordRoot = map(EveryDaySpeakRecordRoot);
    CallCanlendarBtn = map(CallCanlendarBtn);
    SliderHintText = map(SliderHintText);
    EveryDaySentencesRoot = map(EveryDaySentencesRoot);
    EveryDaySpeakRecordClose = map(EveryDaySpeakRecordClose);
}

void EveryDaySpeakRecord::Start() {
    // The open and close buttons get the same size, half the layout's width.
    const Vec2 button{TheEngine().LayoutWidth() * 0.5f, 112};
    Owner().SetSizeDelta(button);
    if (EveryDaySpeakRecordClose != nullptr) EveryDaySpeakRecordClose->SetSizeDelta(button);
}

void EveryDaySpeakRecord::Update() {
    // Copied every frame, so the panel follows the sound button's sentence whether or not it is
    // open.
    if (SpeakRecordUI != nullptr && SpeakSoundBtn != nullptr)
        SpeakRecordUI->SpeakSentence = SpeakSoundBtn->NowSentenceEn;
}

void EveryDaySpeakRecord::OpenRecordUI() {
    if (EveryDaySpeakRecordClose != nullptr) EveryDaySpeakRecordClose->Show();
    if (EveryDaySpeakRecordRoot != nullptr)
        SpeakSlideAni::Slide(*EveryDaySpeakRecordRoot, PanelShut, PanelOpen, SlideSpeed);
    if (CallCanlendarBtn != nullptr) CallCanlendarBtn->Hide();
    if (SliderHintText != nullptr) SliderHintText->Hide();
    if (EveryDaySentencesRoot != nullptr)
        SpeakSlideAni::Slide(*EveryDaySentencesRoot, PagesRest, PagesUp, SlideSpeed);
}

void EveryDaySpeakRecord::CloseRecordUI() {
    if (EveryDaySpeakRecordClose != nullptr) EveryDaySpeakRecordClose->Hide();
    // Puts the panel back at its ready step, so the next opening does not show an old result.
    if (SpeakRecordUI != nullptr) SpeakRecordUI->ReSetBtn();
    if (EveryDaySpeakRecordRoot != nullptr)
        SpeakSlideAni::Slide(*EveryDaySpeakRecordRoot, PanelOpen, PanelShut, SlideSpeed);
    if (CallCanlendarBtn != nullptr) CallCanlendarBtn->Show();
    if (SliderHintText != nullptr) SliderHintText->Show();
    // PagesRest has y -530, the value EveryDaySentencesPage::RestY is compared with exactly;
    // change both together, or the pages' language button will not come back.
    if (EveryDaySentencesRoot != nullptr)
        SpeakSlideAni::Slide(*EveryDaySentencesRoot, PagesUp, PagesRest, SlideSpeed);
}

}  // namespace quillora
