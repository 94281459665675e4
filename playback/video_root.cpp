/*
 * Three controls share one video through VideoRoot. Each frame its Update turns the component's
 * milliseconds into seconds, and VideoSeek draws the time line from those two numbers in
 * LateUpdate, so it shows the current frame's values. The button and the seek act on scrMedia
 * directly. Publishing and drawing wait until SetVideoMgn has raised isVideoLoad, and stop when
 * UnSetVideoMgn lowers it.
 */
#include "playback/video_root.hpp"

#include "lesson/lesson_root.hpp"
#include "platform/core/element.hpp"
#include "platform/video/video_player_component.hpp"
#include "playback/player_controls.hpp"

namespace quillora {

// A pointer member added to the class has to pass through the map here too, or it would keep its
// old target.
void VideoRoot::Remap(const CloneMap& map) {
    scrMedia = map(scrMedia);
    LessonSource = map(LessonSource);
}

void VideoRoot::SetVideoMgn() {
    if (scrMedia == nullptr) return;
    std::string address;
    if (LessonSource != nullptr && LessonSource->LessonInfo && LessonSource->LessonInfo->data) {
        // A lesson without a video gives an empty address, just as a missing lesson does, and Load
        // is still called with it.
        address = LessonSource->LessonInfo->data->video.value_or("");
    }
    // An address the component refuses (logged there) leaves nothing to play; the player is
    // loaded all the same and sees a duration of 0.
    scrMedia->Load(address);
    scrMedia->Play();
    isVideoLoad = true;
}

void VideoRoot::UnSetVideoMgn() {
    if (scrMedia != nullptr) scrMedia->Unload();
    // The last position and length stay in their fields; the lowered flag is what stops Update and
    // the time line.
    isVideoLoad = false;
}

void VideoRoot::Update() {
    if (!isVideoLoad || scrMedia == nullptr) return;
    // 83500 ms is published as 83.5 s.
    videoDuration = static_cast<float>(scrMedia->DurationMilliseconds()) / 1000.0f;
    videoTime = static_cast<float>(scrMedia->PositionMilliseconds()) / 1000.0f;
}

void VideoPlay::Remap(const CloneMap& map) {
    videoCtrl = map(videoCtrl);
    PlayVideoBtn = map(PlayVideoBtn);
}

void VideoPlay::playVideo() {
    if (videoCtrl == nullptr || videoCtrl->scrMedia == nullptr) return;
    VideoPlayerComponent& media = *videoCtrl->scrMedia;
    // Read once, so both tests judge the same state; in any other state a tap does nothing.
    const VideoState state = media.State();
    if (state == VideoState::Playing) {
        media.Pause();
    } else if (state == VideoState::Paused) {
        media.Play();
    }
}

void VideoPlay::Update() {
    if (videoCtrl == nullptr || !videoCtrl->isVideoLoad || videoCtrl->scrMedia == nullptr ||
        PlayVideoBtn == nullptr)
        return;
    const VideoState state = videoCtrl->scrMedia->State();
    if (state == VideoState::Playing) {
        ShowPlayerPicture(*PlayVideoBtn, PauseBtn);
    } else if (state == VideoState::Paused) {
        ShowPlayerPicture(*PlayVideoBtn, PlayBtn);
    }
}

void VideoSeek::Remap(const CloneMap& map) {
    videoCtrl = map(videoCtrl);
    TimelineCtrl = map(TimelineCtrl);
    Timeline = map(Timeline);
    Playbar = map(Playbar);
}

void VideoSeek::seekTime() {
    if (videoCtrl == nullptr || videoCtrl->scrMedia == nullptr || TimelineCtrl == nullptr) return;
    const ScrollBar* bar = TimelineCtrl->GetScrollBar();
    if (bar == nullptr) return;
    VideoPlayerComponent& media = *videoCtrl->scrMedia;
    // The length is asked for afresh in whole milliseconds, not taken from the rounded float
    // seconds of videoDuration.
    media.Seek(SeekMilliseconds(bar->Value(), media.DurationMilliseconds()));
}

void VideoSeek::LateUpdate() {
    if (videoCtrl == nullptr || !videoCtrl->isVideoLoad || Timeline == nullptr || Playbar == nullptr) return;
    DrawTimeLine(*Timeline, *Playbar, videoCtrl->videoTime, videoCtrl->videoDuration);
}

void VideoLayout::Remap(const CloneMap& map) {
    VideoScreen = map(VideoScreen);
    VideoTimeLine = map(VideoTimeLine);
    VideoPlayBtn = map(VideoPlayBtn);
}

}  // namespace quillora
