/*
 * Shows no video but steps through the states of one, driven by Update. Load starts a countdown in
 * frames; Update ends it in Playing, Paused or Failed, and from then on moves the position while
 * Playing until the video is Ended. Calls are recorded even when the current state ignores them,
 * and neither Load nor Unload clears the records.
 */
#include "platform/video/fake_video_player.hpp"

#include <algorithm>

namespace quillora {

void FakeVideoPlayer::Load(const std::string& url) {
    loads.push_back(url);
    failing_ = std::find(failingUrls.begin(), failingUrls.end(), url) != failingUrls.end();
    state_ = VideoState::Loading;
    playWhenReady_ = false;
    framesLeft_ = readyAfterFrames;
    position_ = 0;
}

void FakeVideoPlayer::Play() {
    ++plays;
    switch (state_) {
        case VideoState::Loading:
            // Kept until the load ends; until then the state stays Loading, and a Pause takes the
            // wish back.
            playWhenReady_ = true;
            break;
        case VideoState::Paused:
            state_ = VideoState::Playing;
            break;
        case VideoState::Ended:
            position_ = 0;
            state_ = VideoState::Playing;
            break;
        default:
            break;
    }
}

void FakeVideoPlayer::Pause() {
    ++pauses;
    if (state_ == VideoState::Playing) state_ = VideoState::Paused;
    if (state_ == VideoState::Loading) playWhenReady_ = false;
}

void FakeVideoPlayer::Unload() {
    ++unloads;
    state_ = VideoState::Idle;
    position_ = 0;
}

void FakeVideoPlayer::Seek(int milliseconds) {
    seeks.push_back(milliseconds);
    if (state_ != VideoState::Playing && state_ != VideoState::Paused && state_ != VideoState::Ended) return;
    // A seek to the very end does not change the state by itself; a playing video becomes Ended at
    // the next Update.
    position_ = std::clamp<double>(milliseconds, 0, durationMilliseconds);
    // Off the end the video waits, paused, where it was put.
    if (state_ == VideoState::Ended && position_ < durationMilliseconds) state_ = VideoState::Paused;
}

int FakeVideoPlayer::PositionMilliseconds() const {
    const bool ready =
        state_ == VideoState::Playing || state_ == VideoState::Paused || state_ == VideoState::Ended;
    return ready ? static_cast<int>(position_) : 0;
}

int FakeVideoPlayer::DurationMilliseconds() const {
    const bool ready =
        state_ == VideoState::Playing || state_ == VideoState::Paused || state_ == VideoState::Ended;
    return ready ? durationMilliseconds : 0;
}

void FakeVideoPlayer::Update(float frameSeconds) {
    if (state_ == VideoState::Loading) {
        // With readyAfterFrames at 2 the first Update leaves 1 and returns, the second reaches 0
        // and settles the state. Values of 0 and 1 both settle at the first. The settling frame
        // does not move the position.
        if (--framesLeft_ > 0) return;
        state_ = failing_ ? VideoState::Failed : (playWhenReady_ ? VideoState::Playing : VideoState::Paused);
        return;
    }
    if (state_ != VideoState::Playing) return;
    position_ += static_cast<double>(frameSeconds) * 1000.0;
    if (position_ >= durationMilliseconds) {
        position_ = durationMilliseconds;
        state_ = VideoState::Ended;
    }
}

}  // namespace quillora
