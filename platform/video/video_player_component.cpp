/*
 * Passes an element's playback calls to a back end made on demand and puts its picture into the
 * element's raw image. Control calls go through Backend(), which may make the player; queries and
 * Update() go through Sync(), which never does. Asking for a position or state therefore costs an
 * unused component nothing.
 */
#include "platform/video/video_player_component.hpp"

#include "platform/core/engine.hpp"

namespace quillora {

VideoPlayerComponent::~VideoPlayerComponent() = default;

VideoPlayer* VideoPlayerComponent::Backend() {
    if (!made_) {
        // Set before the maker runs, so a missing maker or a null result is remembered and not
        // tried again.
        made_ = true;
        if (const auto& maker = TheEngine().VideoPlayerMaker()) player_ = maker();
        // New in this frame: it first moves on in the next one.
        syncedFrame_ = TheEngine().Clock().Frame();
    }
    return player_.get();
}

void VideoPlayerComponent::Sync() {
    // The back end (a player library's threads) is made by the first load, not by a screen shown.
    VideoPlayer* player = player_.get();
    if (player == nullptr) return;
    const std::int64_t frame = TheEngine().Clock().Frame();
    // A player made in frame 10 is first updated by the first caller in frame 11; later callers in
    // 11 stop here.
    if (frame == syncedFrame_) return;
    syncedFrame_ = frame;
    player->Update(TheEngine().Clock().FrameTime());
}

bool VideoPlayerComponent::Load(const std::string& url) {
    std::string why;
    if (!IsPlayableVideoAddress(url, &why)) {
        TheEngine().Log().Write("video", "not loaded (" + why + "): " + url.substr(0, 200));
        return false;
    }
    if (VideoPlayer* player = Backend()) player->Load(url);
    // True even without a back end: it means the address was accepted, not that the video opened.
    return true;
}

void VideoPlayerComponent::Play() {
    if (VideoPlayer* player = Backend()) player->Play();
}

void VideoPlayerComponent::Pause() {
    if (VideoPlayer* player = Backend()) player->Pause();
}

void VideoPlayerComponent::Unload() {
    if (VideoPlayer* player = Backend()) player->Unload();
    // The last picture goes with the video: a closed card holds no frame of it.
    if (RawImage* raw = Owner().GetRawImage(); raw != nullptr && raw->texture != nullptr) {
        raw->texture.reset();
        shownVersion_ = 0;
        TheEngine().MarkRedraw();
    }
}

void VideoPlayerComponent::Seek(int milliseconds) {
    if (VideoPlayer* player = Backend()) player->Seek(milliseconds);
}

int VideoPlayerComponent::PositionMilliseconds() {
    Sync();
    return player_ ? player_->PositionMilliseconds() : 0;
}

int VideoPlayerComponent::DurationMilliseconds() {
    Sync();
    return player_ ? player_->DurationMilliseconds() : 0;
}

VideoState VideoPlayerComponent::State() {
    Sync();
    return player_ ? player_->State() : VideoState::Idle;
}

void VideoPlayerComponent::Update() {
    Sync();
    ShowPicture();
}

void VideoPlayerComponent::ShowPicture() {
    if (!player_) return;
    auto picture = player_->Picture();
    if (!picture) return;
    RawImage* raw = Owner().GetRawImage();
    if (raw == nullptr) raw = &Owner().AddRawImage();
    // A back end may redraw into the same texture, so the pointer alone would miss a step from
    // version 4 to 5.
    if (raw->texture != picture || shownVersion_ != picture->version) {
        raw->texture = std::move(picture);
        // Read through raw->texture, since the move has left picture null.
        shownVersion_ = raw->texture->version;
        TheEngine().MarkRedraw();
    }
}

}  // namespace quillora
