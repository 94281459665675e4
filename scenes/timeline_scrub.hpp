#pragma once

#include "platform/core/component.hpp"

namespace quillora {

class StoryAudioTimeLine;

// Lets a finger put the follow-read player's TimelineCtrl (the element this sits on, with its
// scroll bar) where it touches: a tap seeks there at once, a drag follows the finger and seeks
// when the finger lets go. The scene makes it the element's drag target.
class TimelineScrub : public ComponentOf<TimelineScrub> {
public:
    static constexpr std::string_view ComponentName = "TimelineScrub";

    StoryAudioTimeLine* TimeLine = nullptr;

    void Tap();
    void OnDrag(DragPhase phase, Vec2 delta) override;
    void Remap(const CloneMap& map) override;

private:
    void PutAt(float x);
    float fingerX_ = 0;
};

}  // namespace quillora
