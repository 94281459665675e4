#pragma once

#include <optional>

#include "lesson/sentence_times.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class AudioRoot;
class Element;
class LessonCtrl;
class LessonUI;
struct LessonCore;
struct LessonMediaPart;

// The list follows the lesson audio: while its card is open, the row whose timeCode_Normal span
// holds the audio's position is highlighted and scrolled into view under the card, and ‹ › move
// the audio to the previous and next sentence's begin. The spans are taken once the audio is
// there (a span past its end cannot be right); rows whose codes cannot be right are not
// followed, and without any the ‹ › controls are dimmed and do nothing.
class LessonAudioFollow : public ComponentOf<LessonAudioFollow> {
public:
    static constexpr std::string_view ComponentName = "LessonAudioFollow";

    Ref<AudioRoot> Audio{this, "Audio"};
    Ref<LessonUI> MyUI{this, "MyUI"};
    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    Ref<Element> AudioCard{this, "AudioCard"};  // over the top of the list while open
    Ref<Element> PreviousBtn{this, "PreviousBtn"};
    Ref<Element> NextBtn{this, "NextBtn"};

    void Update() override;
    void PreviousSentence();
    void NextSentence();

    // The row followed now, if any.
    std::optional<int> FollowedRow() const { return followed_; }
    const SentenceTimes& Times() const { return times_; }

private:
    void Follow(std::optional<int> row);
    void ScrollTo(int row);
    void SeekMs(std::int64_t ms);
    std::int64_t PositionMs() const;
    SentenceTimes times_;
    // The audio the spans were taken for (its length), none before it has come.
    std::optional<float> timedFor_;
    std::optional<int> followed_;
    bool pulledDown_ = false;
};

// The follower on an element of its own under `root`, bound to the lesson and to the media
// part's audio card, whose ‹ › controls it gives their work.
LessonAudioFollow& BuildLessonAudioFollow(Element& root, const LessonCore& lesson,
                                          const LessonMediaPart& media);

}  // namespace quillora
