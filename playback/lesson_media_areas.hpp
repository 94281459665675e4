#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class AudioRoot;
class Engine;
class VideoRoot;

// The lesson's audio and video areas: two openers under the title bar, each opening a card over
// the top of the sentence list with its player. Opening the audio card downloads the module audio
// the first time (and again after a failed try); opening the video card loads the module video
// and closing it unloads it. Each opener shows only once the lesson's module has that medium;
// while a practice mask is up (a recording, a follow-read run) both cards close and the openers
// hide, so the lesson's sound never plays into a recording.
class LessonMediaAreas : public ComponentOf<LessonMediaAreas> {
public:
    static constexpr std::string_view ComponentName = "LessonMediaAreas";

    Ref<AudioRoot> Audio{this, "Audio"};
    Ref<VideoRoot> Video{this, "Video"};
    Ref<Element> AudioOpenBtn{this, "AudioOpenBtn"};
    Ref<Element> VideoOpenBtn{this, "VideoOpenBtn"};
    Ref<Element> AudioArea{this, "AudioArea"};
    Ref<Element> VideoArea{this, "VideoArea"};
    Ref<Element> Shade{this, "Shade"};              // over the rest of the list while a card is open
    Ref<Element> AudioStatus{this, "AudioStatus"};  // a label: downloading, or why not
    Ref<Element> AudioTime{this, "AudioTime"};      // a label: "mm:ss / mm:ss"
    // The time line's track and the control over it: away while the status speaks in their row.
    Ref<Element> AudioLine{this, "AudioLine"};
    Ref<Element> AudioLineCtrl{this, "AudioLineCtrl"};
    Ref<Element> VideoScreen{this, "VideoScreen"};  // the element the video is drawn into
    Ref<Element> VideoHint{this, "VideoHint"};      // over the screen while it has no picture
    Ref<Element> VideoStatus{this, "VideoStatus"};  // a label in the hint: loading, or why not
    Ref<Element> VideoTime{this, "VideoTime"};
    // The practice's masks: while one of them is shown the cards close and the openers hide.
    RefList<Element> BusyMasks{this, "BusyMasks"};
    // The audio or the video card was opened (another card over the list closes).
    Signal<> CardOpened{this, "CardOpened"};

    // The lesson's module has arrived with these addresses of its audio and its video (none, or
    // empty: it has no such medium).
    void SetLessonMedia(std::optional<std::string> audio, std::optional<std::string> video);
    void OpenAudio();
    void CloseAudio();
    void OpenVideo();
    void CloseVideo();
    void Update() override;

private:
    void ShowAudio();
    void ShowVideo();
    bool audioAsked_ = false;
};

// Where the media part goes on the lesson screen: the band under the title bar the openers sit
// in, and the sentence list the cards lie over.
struct LessonMediaLayout {
    float barTop = 0;
    float barHeight = 0;
    float listTop = 0;
    float listHeight = 0;
};

// The lesson's media part: what the scene connects (SetLessonMedia, BusyMasks, CardOpened) is on
// `areas`. The audio card's ‹ and › controls do nothing of themselves: the lesson's part, which
// knows where its sentences lie in the audio, binds them.
struct LessonMediaPart {
    LessonMediaAreas& areas;
    AudioRoot& audio;
    VideoRoot& video;
    Element& audioCard;
    Element& audioPrevious;
    Element& audioNext;
};

// A card over the list: a Brand edge around a white face ("Face"), taking the taps on it.
Element& LessonCard(Element& root, std::string name, float top, float height);
// The card's head: an icon in a disc, the title and the close control at the right (returned).
inline constexpr float LessonCardHeadHeight = 76;
Element& LessonCardHead(Element& card, const char* icon, std::string title, std::string closeName);
// Where the openers sit in the band under the title bar, from its left: each one this wide.
inline constexpr float LessonOpenerWidth = 84;
inline constexpr float LessonOpenersLeft = 12;

// Builds the openers and both cards into the lesson scene's root.
LessonMediaPart BuildLessonMedia(Engine& engine, Element& root, const LessonMediaLayout& layout);

}  // namespace quillora
