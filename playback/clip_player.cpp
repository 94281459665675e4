/*
 * Plays one clip at a time by address, from the few clips it keeps or by a download. Play settles
 * what is asked for, Load fetches it as a task, and both end in PlayClip, which hands the sound to
 * the arbiter. Now works the state out from the task, `failed_` and the source.
 */
#include "playback/clip_player.hpp"

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/clip_download.hpp"

namespace quillora {

void ClipPlayer::Play(std::string address) {
    if (loading_ && TaskRunning(*loading_)) {
        // The same clip asked for again while it comes: the one download serves.
        if (address == address_) return;
        // Otherwise the older Load could still finish and play its clip over the new one.
        CancelTask(*loading_);
    }
    loading_.reset();
    address_ = std::move(address);
    failed_ = false;
    for (const auto& [kept, clip] : kept_) {
        if (kept == address_) return PlayClip(clip);
    }
    if (address_.empty()) {
        failed_ = true;
        return;
    }
    // Stopped while the new one comes: the tap is heard to have been taken.
    if (const auto& source = Owner().Sound(); source && source->IsPlaying()) source->Stop();
    loading_ = StartTask(Load(address_));
}

void ClipPlayer::Stop() {
    if (loading_ && TaskRunning(*loading_)) CancelTask(*loading_);
    loading_.reset();
    if (const auto& source = Owner().Sound(); source && source->IsPlaying()) source->Stop();
}

ClipPlayer::State ClipPlayer::Now() const {
    // Asked first, since the task outranks whatever the source is doing.
    if (loading_ && TaskRunning(*loading_)) return State::Loading;
    if (failed_) return State::Failed;
    const auto& source = Owner().Sound();
    return source && source->IsPlaying() ? State::Playing : State::Idle;
}

Task<> ClipPlayer::Load(std::string address) {
    // Public media, like a sentence's audio: no access token goes with it.
    const HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"}};
    // The clips here have a length limit but no shared budget; KeptClips bounds them instead.
    ClipDownload got =
        co_await DownloadMp3(TheEngine(), address, headers, RequestDeadlines::SentenceAudio,
                             ReplyCaps::SentenceAudio, "vocabulary", Mp3Limits{MaxClipSeconds, nullptr});
    if (!got.clip) {
        TheEngine().Log().Write("vocabulary audio", "not loaded: " + got.problem);
        failed_ = true;
        co_return;
    }
    kept_.emplace_back(address, got.clip);
    // The ninth clip pushes out the one stored first, even if that one was replayed lately: a
    // replay doesn't move a clip in the queue.
    if (kept_.size() > KeptClips) kept_.pop_front();
    PlayClip(got.clip);
}

void ClipPlayer::PlayClip(const std::shared_ptr<AudioClip>& clip) {
    const auto& source = Owner().Sound();
    if (!source) return;
    source->Stop();
    source->SetClip(clip);
    SoundPlayMgn::nowSource = source;
    source->Play();
}

}  // namespace quillora
