#include "lesson/lesson_audio_follow.hpp"

#include <algorithm>
#include <cmath>

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_screen.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "playback/audio_root.hpp"
#include "playback/lesson_media_areas.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {
// Between the card's lower edge and the row brought into view under it.
constexpr float UnderCardGap = 12;
}  // namespace

std::int64_t LessonAudioFollow::PositionMs() const {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(Audio->source->Time()) * 1000));
}

void LessonAudioFollow::Update() {
    const bool open = AudioCard->Shown();
    if (Audio->isAudioLoad && Audio->source && Audio->source->Clip() && timedFor_ != Audio->audioDuration) {
        // A new clip (the first, or another download): its spans, by its own length.
        timedFor_ = Audio->audioDuration;
        const auto& info = MyUI->MyRoot->LessonInfo;
        times_ =
            info && info->data && info->data->sentences
                ? SentenceTimes::Of(*info->data->sentences,
                                    static_cast<std::int64_t>(std::llround(Audio->audioDuration * 1000.0)))
                : SentenceTimes{};
        const Color tint = times_.Empty() ? style::ControlDimmed : style::BrandDeep;
        for (Element* control : {PreviousBtn.get(), NextBtn.get()}) {
            if (Image* image = control->GetImage()) image->color = tint;
        }
    }
    if (!open || !Audio->isAudioLoad || !Audio->source) {
        Follow(std::nullopt);
        // The list was pulled down to bring a first row out from under the card: back up.
        if (pulledDown_ && !open) {
            pulledDown_ = false;
            if (MyUI->LessonSentenceListObj->AnchoredPosition().y < 0) MyCtrl->AddRollScript({0, 0});
        }
        return;
    }
    Follow(times_.RowAt(PositionMs()));
}

void LessonAudioFollow::Follow(std::optional<int> row) {
    if (row == followed_) return;
    const auto rowAt = [this](std::optional<int> i) -> LessonSentenceBtn* {
        if (!i) return nullptr;
        Element* e = MyUI->LessonSentenceList.At(static_cast<std::size_t>(*i));
        return e != nullptr ? e->GetComponent<LessonSentenceBtn>() : nullptr;
    };
    if (LessonSentenceBtn* old = rowAt(followed_)) old->SetFollowed(false);
    followed_ = row;
    if (LessonSentenceBtn* now = rowAt(row)) {
        now->SetFollowed(true);
        ScrollTo(*row);
    }
}

void LessonAudioFollow::ScrollTo(int row) {
    Element& list = *MyUI->LessonSentenceListObj;
    Element* element = MyUI->LessonSentenceList.At(static_cast<std::size_t>(row));
    if (element == nullptr) return;
    // The part of the window the card leaves free: from under it to the window's foot.
    const float covered = AudioCard->Height() + UnderCardGap;
    const float window = LessonCtrl::VisibleHeight;
    const float top = MyCtrl->RowOffset(row);
    const float bottom = top + element->Height();
    const float at = list.AnchoredPosition().y;
    if (top - at >= covered && bottom - at <= window) return;
    // The row just under the card; a first row may pull the list down below its top (the card
    // covers the room this leaves), the end of the list never up past its foot.
    const float lowest = std::max(0.0f, list.Height() - window);
    const float target = std::clamp(top - covered, -covered, lowest);
    pulledDown_ = pulledDown_ || target < 0;
    MyCtrl->AddRollScript({0, target});
}

void LessonAudioFollow::SeekMs(std::int64_t ms) {
    Audio->source->SetTime(static_cast<float>(ms) / 1000.0f);
    // At once: the highlight moves with the tap, not a frame later.
    Follow(times_.RowAt(ms));
}

void LessonAudioFollow::PreviousSentence() {
    if (!Audio->isAudioLoad || !Audio->source) return;
    if (const auto begin = times_.PreviousBegin(PositionMs())) SeekMs(*begin);
}

void LessonAudioFollow::NextSentence() {
    if (!Audio->isAudioLoad || !Audio->source) return;
    if (const auto begin = times_.NextBegin(PositionMs())) SeekMs(*begin);
}

LessonAudioFollow& BuildLessonAudioFollow(Element& root, const LessonCore& lesson,
                                          const LessonMediaPart& media) {
    auto& follow = kit::Place(root, "LessonAudioFollow", {0, 0}, {0, 0}).AddComponent<LessonAudioFollow>();
    follow.Audio = media.audio;
    follow.MyUI = lesson.ui;
    follow.MyCtrl = lesson.ctrl;
    follow.AudioCard = media.audioCard;
    follow.PreviousBtn = media.audioPrevious;
    follow.NextBtn = media.audioNext;
    media.audioPrevious.OnTap(follow, &LessonAudioFollow::PreviousSentence, "PreviousSentence");
    media.audioNext.OnTap(follow, &LessonAudioFollow::NextSentence, "NextSentence");
    return follow;
}

}  // namespace quillora
