#pragma once

#include <string_view>
#include <vector>

#include "platform/core/component.hpp"

namespace quillora {

class AudioRoot;
class Engine;
class LessonRoot;
class LessonUIMaskRoot;
class VideoRoot;

// The lesson's audio and video areas: two openers under the title bar, each opening a card over
// the top of the sentence list with its player. Opening the audio card downloads the module audio
// the first time (and again after a failed try); opening the video card loads the module video
// and closing it unloads it. Each opener shows only once the lesson is there and its module has
// that medium; while a practice mask is up (a recording, a follow-read run) both cards close and
// the openers hide, so the lesson's sound never plays into a recording.
class LessonMediaAreas : public ComponentOf<LessonMediaAreas> {
public:
    static constexpr std::string_view ComponentName = "LessonMediaAreas";

    LessonRoot* Lesson = nullptr;
    AudioRoot* Audio = nullptr;
    VideoRoot* Video = nullptr;
    Element* AudioOpenBtn = nullptr;
    Element* VideoOpenBtn = nullptr;
    Element* AudioArea = nullptr;
    Element* VideoArea = nullptr;
    Element* Shade = nullptr;        // over the rest of the list while a card is open
    Element* AudioStatus = nullptr;  // a label: downloading, or why not
    Element* AudioTime = nullptr;    // a label: "mm:ss / mm:ss"
    Element* VideoScreen = nullptr;  // the element the video is drawn into
    Element* VideoHint = nullptr;    // over the screen while it has no picture
    Element* VideoStatus = nullptr;  // a label in the hint: loading, or why not
    Element* VideoTime = nullptr;
    std::vector<Element*> BusyMasks;

    void OpenAudio();
    void CloseAudio();
    void OpenVideo();
    void CloseVideo();
    void Update() override;
    void Remap(const CloneMap& map) override;

private:
    void ShowAudio();
    void ShowVideo();
    bool audioAsked_ = false;
};

// Builds the openers and both cards into the lesson scene's root; the sentence list starts `top`
// units down and is `listHeight` high; `barTop`/`barHeight` is the band under the title bar the
// openers sit in.
void BuildLessonMediaAreas(Engine& engine, Element& root, LessonRoot& lesson, LessonUIMaskRoot& masks,
                           float barTop, float barHeight, float top, float listHeight);

}  // namespace quillora
