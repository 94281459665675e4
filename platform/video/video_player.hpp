#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillora {

struct Texture;

// What a video player back end can be doing. Playing and Paused are the two the players' controls
// act on; a video being fetched and opened is Loading, one kept at its last frame is Ended.
enum class VideoState { Idle, Loading, Playing, Paused, Ended, Failed };

std::string_view VideoStateName(VideoState state);

// Plays a video from an address (the libmpv back end, or a fake in tests). Everything runs on
// the main thread; Update() takes what happened since the last frame.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;

    // Prepares the video at `url` for playback, paused; replaces what was loaded. The address has
    // passed IsPlayableVideoAddress.
    virtual void Load(const std::string& url) = 0;
    // Starts playback once the video is ready, or resumes a paused one.
    virtual void Play() = 0;
    // Pauses; the state is Paused at once.
    virtual void Pause() = 0;
    // Stops and lets go of the loaded video.
    virtual void Unload() = 0;
    virtual void Seek(int milliseconds) = 0;
    // Both 0 while no video is ready.
    virtual int PositionMilliseconds() const = 0;
    virtual int DurationMilliseconds() const = 0;
    virtual VideoState State() const = 0;
    // Once a frame: events, position and (where pictures are drawn) the next picture.
    virtual void Update(float frameSeconds) = 0;
    // The latest picture, or null where none is drawn (headless runs).
    virtual std::shared_ptr<const Texture> Picture() const { return nullptr; }
};

// Only http:// and https:// addresses reach a back end: the player library has schemes of its own
// (av://, memory://, edl://, local files) that would let a lesson's address open files or build
// streams, whatever the network protocols it is allowed. False with the reason in `why`.
bool IsPlayableVideoAddress(std::string_view url, std::string* why = nullptr);

}  // namespace quillora
