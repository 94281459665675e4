#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonCtrl;

// The three pictures of the count-down before a recording; no behaviour of its own.
class RecordSpirte : public ComponentOf<RecordSpirte> {
public:
    static constexpr std::string_view ComponentName = "RecordSpirte";

    std::string three;
    std::string two;
    std::string one;
};

// Shows three, two, one on its element's image, one per second from when it starts; from the
// third second on the picture stays. Attached for the 3 seconds of a count-down.
class RecordCountDown : public ComponentOf<RecordCountDown> {
public:
    static constexpr std::string_view ComponentName = "RecordCountDown";

    float startTime = 0;

    void Start() override;
    void Update() override;
};

// The recording's progress: its element grows linearly from no width to the parent's width in
// audioTime seconds (25 units high), and on past it. Attached for one recording.
class RecordbarCount : public ComponentOf<RecordbarCount> {
public:
    static constexpr std::string_view ComponentName = "RecordbarCount";
    static constexpr float BarHeight = 25;

    float audioTime = 0;
    float UILength = 0;

    void Start() override;
    void Update() override;

private:
    float StartTime = 0;
};

// Turns its element clockwise, 30 degrees a second, while the element is shown (the spinner of
// the rest panel).
class RestForNextAni : public ComponentOf<RestForNextAni> {
public:
    static constexpr std::string_view ComponentName = "RestForNextAni";

    float Speed = 0;

    void Start() override;
    void Update() override;
};

// Slides the rest panel for one movement, half the remaining way per frame at 30 fps.
// TimeCount 0: removes itself on arrival (the panel stays shown); otherwise hides the panel on
// arrival and stays attached until the next slide replaces it.
class RestForNextRoll : public ComponentOf<RestForNextRoll> {
public:
    static constexpr std::string_view ComponentName = "RestForNextRoll";

    Vec2 StartPos{};
    Vec2 EndPos{};
    float Speed = 15;
    float TimeCount = 0;

    void SetValue(Vec2 startpos, Vec2 endpos, float CountDown);
    void Update() override;
};

// The background that moves once a row is current: it slides from (0, 0) up to (0, 430); in
// "Single" once, after which it stays, in any other mode (or none) it jumps back on arrival and
// slides again. Without a current row it does not move.
class WaitSentenceBG : public ComponentOf<WaitSentenceBG> {
public:
    static constexpr std::string_view ComponentName = "WaitSentenceBG";

    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    float Speed = 10;
    Vec2 StartPos{};
    Vec2 EndPos{0, 430};

    void Start() override;
    void Update() override;

private:
    bool AniFin = false;
};

}  // namespace quillora
