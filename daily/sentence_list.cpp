/*
 * Fills the calendar's sentence list from the loaded day and slides its panel open or shut.
 * ListCtrl reads the direction from the button's picture and attaches a SentenceListAni to the
 * panel, which moves it frame by frame, swaps the picture on arrival and removes itself. The
 * movement needs its values, button and masks set before its first Update.
 */
#include "daily/sentence_list.hpp"

#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

// ---- SentenceListRoot

void SentenceListRoot::Start() { CollectRows(); }

// Stops at the first gap, so entry i is the text under child 2i + 1; once any row is found, the
// list is not collected again.
bool SentenceListRoot::CollectRows() {
    if (!ListTextObj.empty()) return true;
    for (std::size_t i = 0; i < RowCount; ++i) {
        Element* row = Owner().ChildOrNull(2 * i + 1);
        Element* text = row != nullptr ? row->ChildOrNull(0) : nullptr;
        if (text == nullptr) break;
        ListTextObj.Add(*text);
    }
    return !ListTextObj.empty();
}

void SentenceListRoot::SetShowText() {
    // Without a day (none yet, or the selected one could not be had) every row is left out.
    if (!CollectRows()) return;
    Owner().SetAnchoredPosition({0, 0});
    for (std::size_t i = 0; i < ListTextObj.size(); ++i) {
        const SpeakSentence* sentence = SentenceMgn->Sentence(i);
        if (Label* label = ListTextObj[i].GetLabel())
            label->text = sentence != nullptr ? sentence->TextEn.value_or("") : "";
        // A day with fewer sentences leaves its last rows out, with the divider before each.
        if (Element* row = ListTextObj[i].Parent()) row->SetShown(sentence != nullptr);
        // With three sentences, i = 3 and 4 hide the rows at children 7 and 9 and the dividers at
        // 6 and 8.
        if (i > 0) {
            if (Element* divider = Owner().ChildOrNull(2 * i)) divider->SetShown(sentence != nullptr);
        }
    }
}

void SentenceListRoot::ListCtrl() {
    Owner().SetAnchoredPosition({0, 0});
    const Image* picture = Ctrlbtn->GetImage();
    if (picture == nullptr) return;
    // The picture changes only on arrival, so a tap during a slide starts the same movement over
    // from its beginning.
    const bool open = picture->picture == UpIcon;
    if (!open && picture->picture != DownIcon) return;
    SentenceListBG->RemoveComponent<SentenceListAni>();
    auto& ani = SentenceListBG->AddComponent<SentenceListAni>();
    if (open) {
        ani.SetValues(ShutPos, OpenPos, ShutSize, OpenSize, false);
        ani.nowIcon = DownIcon;
    } else {
        ani.SetValues(OpenPos, ShutPos, OpenSize, ShutSize, true);
        ani.nowIcon = UpIcon;
    }
    ani.Ctrlbtn = *Ctrlbtn;
    ani.CallMask = *CallMask;
}

// ---- SentenceListAni

void SentenceListAni::SetValues(Vec2 startpos, Vec2 endpos, Vec2 startsize, Vec2 endsize, bool removemask) {
    StartPos = startpos;
    EndPos = endpos;
    StartSize = startsize;
    EndSize = endsize;
    RemoveMask = removemask;
}

void SentenceListAni::Start() { Speed = 10; }

void SentenceListAni::Update() {
    // Shutting uncovers the calendar from the first frame; opening covers it only on arrival.
    if (RemoveMask) CallMask->CalendarMaskOff();
    const float t = Speed * TheEngine().Clock().FrameTime();
    Element& panel = Owner();
    panel.SetAnchoredPosition(SlideStep(StartPos, EndPos, t));
    panel.SetSizeDelta(SlideStep(StartSize, EndSize, t));
    // Each step starts where the last one ended. Only the position decides arrival; the size then
    // snaps with it.
    StartPos = panel.AnchoredPosition();
    StartSize = panel.SizeDelta();
    if (Distance(StartPos, EndPos) >= 2.0f) return;
    panel.SetAnchoredPosition(EndPos);
    panel.SetSizeDelta(EndSize);
    if (Image* image = Ctrlbtn->GetImage()) image->picture = nowIcon;
    if (!RemoveMask) CallMask->CalendarMaskOn();
    CallMask->CalendarAniMaskOff();
    panel.RemoveComponent(*this);
}

}  // namespace quillora
