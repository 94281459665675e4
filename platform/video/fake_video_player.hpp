#pragma once

#include <string>
#include <vector>

#include "platform/video/video_player.hpp"

namespace quillora {

// A video player for tests: a video is ready `readyAfterFrames` frames after a load, lasts
// `durationMilliseconds`, plays along the engine clock and stays at its end (Ended), as the real
// back end does. An address listed in `failingUrls` ends its load in Failed.
class FakeVideoPlayer : public VideoPlayer {
public:
    int readyAfterFrames = 2;
    int durationMilliseconds = 10000;
    std::vector<std::string> failingUrls;

    // What the player was told, in order.
    std::vector<std::string> loads;
    std::vector<int> seeks;
    int plays = 0;
    int pauses = 0;
    int unloads = 0;

    void Load(const std::string& url) override;
    void Play() override;
    void Pause() override;
    void Unload() override;
    void Seek(int milliseconds) override;
    int PositionMilliseconds() const override;
    int DurationMilliseconds() const override;
    VideoState State() const override { return state_; }
    void Update(float frameSeconds) override;

private:
    VideoState state_ = VideoState::Idle;
    bool failing_ = false;
    bool playWhenReady_ = false;
    int framesLeft_ = 0;
    double position_ = 0;  // milliseconds
};

}  // namespace quillora
