#pragma once

#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class LessonRoot;
class VideoPlayerComponent;

// The lesson module's video: loads it into the video player component and unloads it, and
// publishes the position and the length every frame while loaded. It does not register with
// the sound arbiter.
class VideoRoot : public ComponentOf<VideoRoot> {
public:
    static constexpr std::string_view ComponentName = "VideoRoot";

    VideoPlayerComponent* scrMedia = nullptr;
    LessonRoot* LessonSource = nullptr;
    bool isVideoLoad = false;
    float videoTime = 0;
    float videoDuration = 0;

    // Loads the module's video and starts it; loaded at once, playing once the video is ready.
    void SetVideoMgn();
    void UnSetVideoMgn();
    void Update() override;
    void Remap(const CloneMap& map) override;
};

// The play/pause button: its picture follows the component while it plays or is paused, and
// stays as it is in every other state (loading, ended, failed).
class VideoPlay : public ComponentOf<VideoPlay> {
public:
    static constexpr std::string_view ComponentName = "VideoPlay";

    VideoRoot* videoCtrl = nullptr;
    Element* PlayVideoBtn = nullptr;
    std::string PlayBtn;
    std::string PauseBtn;

    void playVideo();
    void Update() override;
    void Remap(const CloneMap& map) override;
};

// The time line: shows the position after all per-frame work, and seeks to the millisecond
// where the learner put TimelineCtrl.
class VideoSeek : public ComponentOf<VideoSeek> {
public:
    static constexpr std::string_view ComponentName = "VideoSeek";

    VideoRoot* videoCtrl = nullptr;
    Element* TimelineCtrl = nullptr;
    Element* Timeline = nullptr;
    Element* Playbar = nullptr;

    void seekTime();
    void LateUpdate() override;
    void Remap(const CloneMap& map) override;
};

// Parts of the video area with no behaviour of their own.
class VideoCC : public ComponentOf<VideoCC> {
public:
    static constexpr std::string_view ComponentName = "VideoCC";
};

class VideoFullScreen : public ComponentOf<VideoFullScreen> {
public:
    static constexpr std::string_view ComponentName = "VideoFullScreen";
};

class VideoLayout : public ComponentOf<VideoLayout> {
public:
    static constexpr std::string_view ComponentName = "VideoLayout";

    Element* VideoScreen = nullptr;
    Element* VideoTimeLine = nullptr;
    Element* VideoPlayBtn = nullptr;

    void Remap(const CloneMap& map) override;
};

}  // namespace quillora
