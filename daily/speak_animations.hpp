#pragma once

#include <string>
#include <vector>

#include "platform/core/component.hpp"

namespace quillora {

// The recording pulse: the element swells toward 1.2 and shrinks back toward 1, again and
// again, while it is shown.
class EveryDaySpeakRecordAni : public ComponentOf<EveryDaySpeakRecordAni> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakRecordAni";

    float Speed = 3;
    bool isScale = true;
    Vec3 StartScale{1, 1, 1};
    Vec3 EndScale{1.2f, 1.2f, 1.2f};

    void Start() override;
    void Update() override;
};

// The sending indicator: the next picture of StateIcon every half second, round and round.
class EveryDaySpeakRecordSendAni : public ComponentOf<EveryDaySpeakRecordSendAni> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakRecordSendAni";
    static constexpr float Step = 0.5f;

    std::vector<std::string> StateIcon;
    int nowState = 0;
    float TimeCount = 0;

    void Start() override;
    void Update() override;

private:
    void ChangeIcon();
};

// One slide of an element from StartPos to EndPos (the record panel, the sentence pages):
// each frame covers Speed × frame time of the remaining way; within 2 units it snaps to the
// end and removes itself.
class SpeakSlideAni : public ComponentOf<SpeakSlideAni> {
public:
    static constexpr std::string_view ComponentName = "SpeakSlideAni";
    static constexpr float ArrivalDistance = 2;

    Vec2 StartPos{};
    Vec2 EndPos{};
    float Speed = 10;

    void SetValue(Vec2 startpos, Vec2 endpos, float nowSpeed);
    void Update() override;

    // Attaches a slide to `element`, replacing one still running there.
    static SpeakSlideAni& Slide(Element& element, Vec2 from, Vec2 to, float speed);
};

}  // namespace quillora
