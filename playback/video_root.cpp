#include "playback/video_root.hpp"

#include "platform/core/element.hpp"
#include "platform/video/video_player_component.hpp"
#include "playback/player_controls.hpp"

namespace quillora {

void VideoRoot::SetVideoMgn() {
    // An address the component refuses (logged there) leaves nothing to play; the player is
    // loaded all the same and sees a duration of 0.
    scrMedia->Load(ModuleVideo.value_or(""));
    scrMedia->Play();
    isVideoLoad = true;
}

void VideoRoot::UnSetVideoMgn() {
    scrMedia->Unload();
    isVideoLoad = false;
}

void VideoRoot::Update() {
    if (!isVideoLoad) return;
    videoDuration = static_cast<float>(scrMedia->DurationMilliseconds()) / 1000.0f;
    videoTime = static_cast<float>(scrMedia->PositionMilliseconds()) / 1000.0f;
}

void VideoPlay::playVideo() {
    VideoPlayerComponent& media = *videoCtrl->scrMedia;
    const VideoState state = media.State();
    if (state == VideoState::Playing) {
        media.Pause();
    } else if (state == VideoState::Paused || state == VideoState::Ended) {
        // At its end the video plays again from the start.
        media.Play();
    }
}

void VideoPlay::Update() {
    if (!videoCtrl->isVideoLoad) return;
    const VideoState state = videoCtrl->scrMedia->State();
    if (state == VideoState::Playing) {
        ShowPlayerPicture(*PlayVideoBtn, PauseBtn);
    } else if (state == VideoState::Paused || state == VideoState::Ended) {
        ShowPlayerPicture(*PlayVideoBtn, PlayBtn);
    }
}

void VideoSeek::seekTime() {
    const ScrollBar* bar = TimelineCtrl->GetScrollBar();
    if (bar == nullptr) return;
    VideoPlayerComponent& media = *videoCtrl->scrMedia;
    media.Seek(SeekMilliseconds(bar->Value(), media.DurationMilliseconds()));
}

void VideoSeek::LateUpdate() {
    if (!videoCtrl->isVideoLoad) return;
    DrawTimeLine(*Timeline, *Playbar, *TimelineCtrl, videoCtrl->videoTime, videoCtrl->videoDuration);
}

}  // namespace quillora
