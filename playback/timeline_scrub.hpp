#pragma once

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

// Lets a finger put a player's TimelineCtrl (the element this sits on, with its scroll bar)
// where it touches: a tap seeks there at once, a drag follows the finger and seeks when the
// finger lets go. Seeking is the player's own: the builder connects Seek to its time line's
// seekTime (the follow-read player's, the lesson audio's or the lesson video's).
class TimelineScrub : public ComponentOf<TimelineScrub> {
public:
    static constexpr std::string_view ComponentName = "TimelineScrub";

    Signal<> Seek{this, "Seek", Wiring::Required};

    void Tap();
    void OnDrag(DragPhase phase, Vec2 delta) override;
    // A finger is on the time line and has moved: the time line shows where it is.
    bool Dragging() const { return dragging_; }

private:
    void PutAt(float x);
    float fingerX_ = 0;
    bool dragging_ = false;
};

// Makes `control` a time line the finger moves: the scrub becomes its drag target and its tap
// handler. The caller connects the returned scrub's Seek.
TimelineScrub& AddTimelineScrub(Element& control);

}  // namespace quillora
