#pragma once

#include "platform/core/component.hpp"

namespace quillora {

class StoryAudioTimeLine;
class AudioSeek;
class VideoSeek;

// Lets a finger put a player's TimelineCtrl (the element this sits on, with its scroll bar)
// where it touches: a tap seeks there at once, a drag follows the finger and seeks when the
// finger lets go. The scene makes it the element's drag target and sets the one time line it
// moves (the follow-read player's, the lesson audio's or the lesson video's).
class TimelineScrub : public ComponentOf<TimelineScrub> {
public:
    static constexpr std::string_view ComponentName = "TimelineScrub";

    StoryAudioTimeLine* TimeLine = nullptr;
    AudioSeek* AudioTimeLine = nullptr;
    VideoSeek* VideoTimeLine = nullptr;

    void Tap();
    void OnDrag(DragPhase phase, Vec2 delta) override;
    void Remap(const CloneMap& map) override;

private:
    void PutAt(float x);
    void Seek();
    float fingerX_ = 0;
};

}  // namespace quillora
