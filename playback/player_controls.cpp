/*
 * Carries out the steps the audio and video players have in common: refreshing labels and
 * pictures, drawing the time line and turning a scroll bar value into a seek position. It keeps no
 * state; the elements and the source passed in hold it all. Missing labels, images or scroll bars
 * are skipped.
 */
#include "playback/player_controls.hpp"

#include <cmath>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/element.hpp"
#include "playback/timeline_scrub.hpp"

namespace quillora {

void ShowLabelText(Element& element, const std::string& text) {
    if (Label* label = element.GetLabel(); label != nullptr && label->text != text) label->text = text;
}

bool ShowPlayerPicture(Element& control, const std::string& picture) {
    Image* image = control.GetImage();
    if (image == nullptr || image->picture == picture) return false;
    image->picture = picture;
    return true;
}

void DrawTimeLine(Element& timeline, Element& playbar, float time, float duration) {
    ScrollBar* bar = timeline.GetScrollBar();
    if (bar == nullptr) return;
    // A clip of no length (or not known yet) shows an empty bar rather than a division by zero.
    bar->SetValue(duration > 0 && std::isfinite(time) ? time / duration : 0.0f);
    // The value is read back from the bar, so the width follows the range the bar keeps rather
    // than the raw quotient.
    playbar.SetSizeDelta({bar->Value() * timeline.Width(), playbar.SizeDelta().y});
}

void DrawTimeLine(Element& timeline, Element& playbar, const Element& timelineCtrl, float time,
                  float duration) {
    const TimelineScrub* scrub = timelineCtrl.GetComponent<TimelineScrub>();
    const ScrollBar* finger = timelineCtrl.GetScrollBar();
    // The finger's place is turned into a time and drawn the usual way: a value of 0.25 on an 80
    // second clip draws as 20 seconds.
    if (scrub != nullptr && scrub->Dragging() && finger != nullptr && duration > 0)
        time = finger->Value() * duration;
    DrawTimeLine(timeline, playbar, time, duration);
}

float SeekSeconds(float value, float lengthSeconds) {
    const float target = value * lengthSeconds;
    // Half of 7.5 seconds is 3.75 and lands on 3. An infinite or NaN product goes to the start.
    return std::isfinite(target) ? std::trunc(target) : 0.0f;
}

int SeekMilliseconds(float value, int lengthMilliseconds) {
    const float target = value * static_cast<float>(lengthMilliseconds);
    // The finite test comes before the cast, because converting NaN or infinity to int is
    // undefined.
    return std::isfinite(target) ? static_cast<int>(std::trunc(target)) : 0;
}

void TogglePlayPause(SoundSource& source) {
    if (source.IsPlaying()) {
        source.Pause();
    } else {
        source.Play();
    }
}

void SeekToTimeLine(SoundSource& source, const Element& timelineCtrl) {
    const ScrollBar* bar = timelineCtrl.GetScrollBar();
    const auto clip = source.Clip();
    if (bar == nullptr || !clip) return;
    source.SetTime(SeekSeconds(bar->Value(), clip->Length()));
}

}  // namespace quillora
