#pragma once

#include <optional>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class VideoPlayerComponent;

// The lesson module's video: loads it into the video player component and unloads it, and
// publishes the position and the length every frame while loaded. It does not register with
// the sound arbiter.
class VideoRoot : public ComponentOf<VideoRoot> {
public:
    static constexpr std::string_view ComponentName = "VideoRoot";

    Ref<VideoPlayerComponent> scrMedia{this, "scrMedia"};
    // The module's video address as the lesson gave it; none while the lesson has not arrived.
    std::optional<std::string> ModuleVideo;
    bool isVideoLoad = false;
    float videoTime = 0;
    float videoDuration = 0;

    // The lesson's module has arrived: the address of its video (the scene connects it).
    void SetModuleVideo(std::optional<std::string> address) { ModuleVideo = std::move(address); }
    bool HasModuleVideo() const { return ModuleVideo && !ModuleVideo->empty(); }
    // Loads the module's video and starts it; loaded at once, playing once the video is ready.
    void SetVideoMgn();
    void UnSetVideoMgn();
    void Update() override;
};

// The play/pause button: its picture follows the component while it plays or is paused, and
// stays as it is in every other state (loading, ended, failed).
class VideoPlay : public ComponentOf<VideoPlay> {
public:
    static constexpr std::string_view ComponentName = "VideoPlay";

    Ref<VideoRoot> videoCtrl{this, "videoCtrl"};
    Ref<Element> PlayVideoBtn{this, "PlayVideoBtn"};
    std::string PlayBtn;
    std::string PauseBtn;

    void playVideo();
    void Update() override;
};

// The time line: shows the position after all per-frame work, and seeks to the millisecond
// where the learner put TimelineCtrl.
class VideoSeek : public ComponentOf<VideoSeek> {
public:
    static constexpr std::string_view ComponentName = "VideoSeek";

    Ref<VideoRoot> videoCtrl{this, "videoCtrl"};
    Ref<Element> TimelineCtrl{this, "TimelineCtrl"};
    Ref<Element> Timeline{this, "Timeline"};
    Ref<Element> Playbar{this, "Playbar"};

    void seekTime();
    void LateUpdate() override;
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

    Ref<Element> VideoScreen{this, "VideoScreen"};
    Ref<Element> VideoTimeLine{this, "VideoTimeLine"};
    Ref<Element> VideoPlayBtn{this, "VideoPlayBtn"};
};

}  // namespace quillora
