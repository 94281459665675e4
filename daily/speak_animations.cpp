/*
 * Three small animations driven by frame time: a scale pulse, a cycling picture and a one-way
 * slide. The first two run for as long as they are updated and start over from their Start values,
 * while a slide is attached through Slide and removes itself on arrival.
 */
#include "daily/speak_animations.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"

namespace quillora {

// ---- EveryDaySpeakRecordAni

void EveryDaySpeakRecordAni::Start() {
    Speed = 3;
    isScale = true;
    StartScale = {1, 1, 1};
    EndScale = {1.2f, 1.2f, 1.2f};
}

void EveryDaySpeakRecordAni::Update() {
    const Vec3 target = isScale ? EndScale : StartScale;
    // Limited to 1 so a long frame cannot overshoot: speed 3 with a frame of 0.5 s would give 1.5.
    const float t = std::clamp(Speed * TheEngine().Clock().FrameTime(), 0.0f, 1.0f);
    const Vec3 now = Owner().LocalScale();
    const Vec3 next{now.x + (target.x - now.x) * t, now.y + (target.y - now.y) * t,
                    now.z + (target.z - now.z) * t};
    Owner().SetLocalScale(next);
    const float distance =
        std::sqrt((target.x - next.x) * (target.x - next.x) + (target.y - next.y) * (target.y - next.y) +
                  (target.z - next.z) * (target.z - next.z));
    // The distance spans three axes, so with equal scales it turns about 0.058 short of the
    // target: near 1.142 going up and 1.058 coming down.
    if (distance < 0.1f) isScale = !isScale;
}

// ---- EveryDaySpeakRecordSendAni

void EveryDaySpeakRecordSendAni::Start() {
    nowState = 0;
    TimeCount = 0;
}

void EveryDaySpeakRecordSendAni::Update() {
    TimeCount += TheEngine().Clock().FrameTime();
    if (TimeCount >= Step) {
        ChangeIcon();
        // The remainder is dropped, so one long frame advances a single picture.
        TimeCount = 0;
    }
}

void EveryDaySpeakRecordSendAni::ChangeIcon() {
    if (StateIcon.empty()) return;
    nowState += 1;
    // With three pictures the index runs 1, 2, 0, 1; picture 0 is first set after a full round.
    if (nowState >= static_cast<int>(StateIcon.size())) nowState = 0;
    if (Image* image = Owner().GetImage()) image->picture = StateIcon[static_cast<std::size_t>(nowState)];
}

// ---- SpeakSlideAni

void SpeakSlideAni::SetValue(Vec2 startpos, Vec2 endpos, float nowSpeed) {
    StartPos = startpos;
    EndPos = endpos;
    Speed = nowSpeed;
}

SpeakSlideAni& SpeakSlideAni::Slide(Element& element, Vec2 from, Vec2 to, float speed) {
    // Two slides on one element would both set its position on each frame.
    element.RemoveComponent<SpeakSlideAni>();
    auto& slide = element.AddComponent<SpeakSlideAni>();
    slide.SetValue(from, to, speed);
    return slide;
}

void SpeakSlideAni::Update() {
    const Vec2 next = SlideStep(StartPos, EndPos, Speed * TheEngine().Clock().FrameTime());
    Owner().SetAnchoredPosition(next);
    // Moving the start along makes the next frame cover a share of what remains.
    StartPos = next;
    if (Distance(next, EndPos) < ArrivalDistance) {
        Owner().SetAnchoredPosition(EndPos);
        Owner().RemoveComponent(*this);
    }
}

}  // namespace quillora
