#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/video/video_player.hpp"

namespace quillora {

namespace mpv {
struct Handle;
struct RenderContext;
struct Library;
}  // namespace mpv

struct MpvVideoOptions {
    // Pictures drawn in software into a texture (the desktop window); off: no video output at
    // all (headless runs, where states, positions and durations are still real).
    bool drawPictures = false;
    // Sound through the device's default output; off: none.
    bool sound = false;
    // The widest picture drawn; larger videos are scaled down into it.
    int maxPictureWidth = 1280;
    // The library loaded when the player is made (a test names one that is not there).
    std::string library = "libmpv.so.2";
    // Lines of the library's own errors and warnings, for the app's log.
    std::function<void(std::string_view)> log;
};

// The video player on libmpv, loaded when the first player is made (see mpv_library.hpp), locked down: no
// configuration files, no scripts, no downloader hook, no unsafe playlists, no references from one media file
// to others, and the network protocols of the demuxer and of the streams limited to a short list.
class MpvVideoPlayer : public VideoPlayer {
public:
    explicit MpvVideoPlayer(MpvVideoOptions options = {});
    ~MpvVideoPlayer() override;
    MpvVideoPlayer(const MpvVideoPlayer&) = delete;
    MpvVideoPlayer& operator=(const MpvVideoPlayer&) = delete;

    // False when the library could not be loaded, or started with every lock in place; the player
    // then fails each load (the card says the video cannot be played).
    bool Usable() const { return mpv_ != nullptr; }

    void Load(const std::string& url) override;
    void Play() override;
    void Pause() override;
    // Lets the library's player go with its threads and buffers; the next Load makes one again.
    void Unload() override;
    void Seek(int milliseconds) override;
    int PositionMilliseconds() const override;
    int DurationMilliseconds() const override;
    VideoState State() const override;
    void Update(float frameSeconds) override;
    std::shared_ptr<const Texture> Picture() const override;

    // Players loading or playing, for the app's idle check: a frame is due while any is.
    static int Busy();

private:
    bool Start();
    void Release();
    void HandleEvents();
    void Opened();
    void DrawPicture();
    void Command(std::initializer_list<const char*> args, std::uint64_t tag = 0);

    MpvVideoOptions options_;
    const mpv::Library* lib_ = nullptr;
    mpv::Handle* mpv_ = nullptr;
    mpv::RenderContext* render_ = nullptr;
    std::atomic<bool> pictureDue_{false};
    std::shared_ptr<Texture> picture_;

    bool loading_ = false;  // from Load until the file is open (or fails)
    bool loaded_ = false;   // a file is open
    bool failed_ = false;
    bool paused_ = true;
    bool ended_ = false;
    double position_ = 0;  // seconds
    double duration_ = 0;  // seconds
    std::int64_t pictureWidth_ = 0;
    std::int64_t pictureHeight_ = 0;
    // The library's playlist entries: the one the last load made (Unknown until its command's
    // reply names it; None after an unload), and the one the library last began.
    static constexpr std::int64_t Unknown = -1;
    static constexpr std::int64_t None = -2;
    std::uint64_t loadsAsked_ = 0;
    std::int64_t expected_ = None;
    std::int64_t playing_ = 0;
    std::int64_t openedEarly_ = 0;
    bool counted_ = false;
};

}  // namespace quillora
