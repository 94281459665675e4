#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// Which of the five pages is in view. A drag of more than 75 units sideways within one touch
// turns one page (left: the next, right: the previous) by moving the core's pivot by one; the
// shell then stays shown until every finger has left the screen, so one touch turns one page.
class SentenceSlider : public ComponentOf<SentenceSlider> {
public:
    static constexpr std::string_view ComponentName = "SentenceSlider";
    static constexpr float TurnDistance = 75;
    static constexpr float FirstPagePivot = 2.5f;

    Ref<Element> SentenceSliderCore{this, "SentenceSliderCore"};
    Ref<Element> SentenceSliderShell{this, "SentenceSliderShell"};
    int NowPage = 0;

    void Start() override;
    void Update() override;
    // Back to page 0 (a new day has arrived).
    void resetSliderPos();
    // ← and →: the previous or the next page, gliding in as after a swipe (the key's control).
    void TurnByKey();

private:
    void SetPivotX(float pivotX);
    bool isTouch = false;
    float CorePosX = 0;
    float CorePivotX = FirstPagePivot;
};

// How the learner's finger moves the core: while a finger drags, the pages follow it
// sideways; once no finger is on the screen the core glides back to rest (anchored x 0), which
// after a page turn brings the new page into place. A turn moves the core by one page width at
// once, so while the finger is still down the drag offset takes that jump back and the
// pages do not leap under the finger.
class SentenceSliderDrag : public ComponentOf<SentenceSliderDrag> {
public:
    static constexpr std::string_view ComponentName = "SentenceSliderDrag";

    Ref<Element> SentenceSliderCore{this, "SentenceSliderCore"};
    float Speed = 12;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDrag(DragPhase phase, Vec2 delta) override;

private:
    float lastPivotX_ = 0;
};

}  // namespace quillora
