#pragma once

#include <string>

namespace quillora {

class Element;
class SoundSource;

// The parts every player shares (the lesson audio, the follow-read recordings, the lesson
// video): the play/pause control's picture, the time line and the seek position. Each player
// keeps its own rule of when to call them; these only do the common step.

// Puts `text` on the element's label, only when it shows another one.
void ShowLabelText(Element& element, const std::string& text);

// Puts `picture` on the control's image, only when it shows another one. True when it changed.
bool ShowPlayerPicture(Element& control, const std::string& picture);

// The time line after all per-frame work: the display scroll bar of `timeline` takes
// time ÷ duration (0 for a clip of no length; the bar keeps it within 0..1), and `playbar`
// becomes that value × the time line's width wide, keeping its height.
void DrawTimeLine(Element& timeline, Element& playbar, float time, float duration);
// The same for a player whose time line `timelineCtrl` a finger moves: while a drag is on it the
// time line follows the finger rather than the player, which seeks only when the finger lets go.
void DrawTimeLine(Element& timeline, Element& playbar, const Element& timelineCtrl, float time,
                  float duration);

// Where a seek lands: the scroll bar's value × the length, truncated toward zero to whole
// seconds (the audio players) or whole milliseconds (the video player, whose length is in ms).
float SeekSeconds(float value, float lengthSeconds);
int SeekMilliseconds(float value, int lengthMilliseconds);

// The audio players' play control: a playing source pauses, any other plays.
void TogglePlayPause(SoundSource& source);

// The audio players' seek: the time line control's scroll bar value × the source's clip length,
// in whole seconds. Nothing happens without a scroll bar or a clip.
void SeekToTimeLine(SoundSource& source, const Element& timelineCtrl);

}  // namespace quillora
