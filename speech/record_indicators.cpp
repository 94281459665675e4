#include "speech/record_indicators.hpp"

#include <cmath>

#include "lesson/lesson_ctrl.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

namespace {

constexpr float ArrivalDistance = 2.0f;

// One frame of a slide: the element moves Speed × frame time of the remaining way and snaps
// onto the end within the arrival distance. True on arrival.
bool SlideOneFrame(Element& element, Vec2& startPos, Vec2 endPos, float speed) {
    const Vec2 next = SlideStep(startPos, endPos, speed * element.TheEngine().Clock().FrameTime());
    element.SetAnchoredPosition(next);
    startPos = next;
    if (Distance(next, endPos) >= ArrivalDistance) return false;
    element.SetAnchoredPosition(endPos);
    return true;
}

float ClockSeconds(const Component& c) { return static_cast<float>(c.TheEngine().Clock().Time()); }

}  // namespace

void RecordCountDown::Start() { startTime = ClockSeconds(*this); }

void RecordCountDown::Update() {
    const auto* pictures = Owner().GetComponent<RecordSpirte>();
    Image* image = Owner().GetImage();
    if (pictures == nullptr || image == nullptr) return;
    const float e = ClockSeconds(*this) - startTime;
    if (e < 1) {
        image->picture = pictures->three;
    } else if (e < 2) {
        image->picture = pictures->two;
    } else if (e < 3) {
        image->picture = pictures->one;
    }
}

void RecordbarCount::Start() {
    UILength = Owner().Parent() != nullptr ? Owner().Parent()->Width() : 0;
    StartTime = ClockSeconds(*this);
}

void RecordbarCount::Update() {
    // A recording of no planned length has nothing to show.
    const float share = audioTime > 0 ? (ClockSeconds(*this) - StartTime) / audioTime : 0;
    Owner().SetWidth(share * UILength);
    Owner().SetHeight(BarHeight);
}

void RestForNextAni::Start() { Speed = -30; }

void RestForNextAni::Update() {
    // Kept within one turn, so the angle never grows large enough to lose precision.
    const float angle = Owner().Rotation() + Speed * TheEngine().Clock().FrameTime();
    Owner().SetRotation(std::fmod(angle, 360.0f));
}

void RestForNextRoll::SetValue(Vec2 startpos, Vec2 endpos, float CountDown) {
    Owner().SetAnchoredPosition(startpos);
    StartPos = startpos;
    EndPos = endpos;
    if (CountDown != 0) TimeCount = CountDown;
}

void RestForNextRoll::Update() {
    if (!SlideOneFrame(Owner(), StartPos, EndPos, Speed)) return;
    if (TimeCount == 0) {
        Owner().RemoveComponent(*this);
    } else {
        Owner().Hide();
    }
}

void WaitSentenceBG::Start() {
    Speed = 10;
    StartPos = {0, 0};
    EndPos = {0, 430};
    AniFin = false;
}

void WaitSentenceBG::Update() {
    if (MyCtrl->nowSentenceObj != nullptr && !AniFin) {
        if (SlideOneFrame(Owner(), StartPos, EndPos, Speed)) AniFin = true;
    }
    if (MyCtrl->CtrlMode != PracticeMode::Single && AniFin) {
        AniFin = false;
        StartPos = {0, 0};
        Owner().SetAnchoredPosition({0, 0});
    }
}

}  // namespace quillora
