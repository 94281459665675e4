#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "platform/video/video_player.hpp"

namespace quillora {

// The video player component of an element: plays a video from an address into the element's
// raw image (where pictures are drawn), through the back end the engine makes. Addresses other
// than http:// and https:// ones are refused before they reach the back end: the refusal is
// logged and nothing changes. Without a back end (no maker set up) it plays nothing and stays
// Idle.
class VideoPlayerComponent : public ComponentOf<VideoPlayerComponent> {
public:
    static constexpr std::string_view ComponentName = "VideoPlayerComponent";

    VideoPlayerComponent() = default;
    // A clone gets a back end of its own when it first needs one.
    VideoPlayerComponent(const VideoPlayerComponent& other) : ComponentOf(other) {}
    ~VideoPlayerComponent() override;

    // False when the address was refused.
    bool Load(const std::string& url);
    void Play();
    void Pause();
    void Unload();
    void Seek(int milliseconds);
    int PositionMilliseconds();
    int DurationMilliseconds();
    VideoState State();
    bool IsPlaying() { return State() == VideoState::Playing; }
    bool IsPaused() { return State() == VideoState::Paused; }

    void Update() override;

    // The back end, made on first use (tests reach their fake through it).
    VideoPlayer* Backend();

private:
    // Brings the back end up to this frame once, whoever asks first (the player reading the
    // position in its Update may come before this component's own Update in tree order).
    void Sync();
    void ShowPicture();

    std::unique_ptr<VideoPlayer> player_;
    bool made_ = false;
    std::int64_t syncedFrame_ = -1;
    std::uint64_t shownVersion_ = 0;
};

}  // namespace quillora
