/*
 * Keeps a playback position over a shared clip, counted in fractional clip frames, with playing
 * and paused flags that are never both set. Play starts it, Advance moves it by elapsed time, and
 * the end of the clip or Stop returns it to zero. One mutex guards clip, position and flags; a
 * clip to be rested is carried out of the locked block first, so its decoder is torn down without
 * holding up other callers.
 */
#include "platform/audio/sound_source.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora {

namespace {

// A compressed clip no longer played lets its decoding state go (outside the source's lock).
void Rested(const std::shared_ptr<AudioClip>& clip) {
    if (clip) clip->Rest();
}

}  // namespace

void SoundSource::SetClip(std::shared_ptr<AudioClip> clip) {
    std::shared_ptr<AudioClip> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(clip_, std::move(clip));
        position_ = 0;
        playing_ = false;
        paused_ = false;
    }
    // Setting the same clip again rewinds it but leaves its decoder open. Clip() takes the lock
    // itself, so this comes after the block above.
    if (old != Clip()) Rested(old);
}

std::shared_ptr<AudioClip> SoundSource::Clip() const {
    std::lock_guard lock(mutex_);
    return clip_;
}

void SoundSource::Play() {
    std::lock_guard lock(mutex_);
    if (!clip_ || clip_->Samples() == 0) return;
    // Playing already means start over; after a pause the position is kept and playback resumes
    // there.
    if (playing_) position_ = 0;
    playing_ = true;
    paused_ = false;
}

void SoundSource::Pause() {
    std::lock_guard lock(mutex_);
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
}

void SoundSource::Stop() {
    std::shared_ptr<AudioClip> clip;
    {
        std::lock_guard lock(mutex_);
        playing_ = false;
        paused_ = false;
        position_ = 0;
        clip = clip_;
    }
    Rested(clip);
}

bool SoundSource::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

bool SoundSource::IsPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

float SoundSource::Time() const {
    std::lock_guard lock(mutex_);
    if (!clip_) return 0;
    return static_cast<float>(position_ / clip_->Frequency());
}

void SoundSource::SetTime(float seconds) {
    std::lock_guard lock(mutex_);
    if (!clip_ || !std::isfinite(seconds)) return;
    SetPositionLocked(static_cast<double>(seconds) * clip_->Frequency());
}

int SoundSource::TimeSamples() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(position_);
}

double SoundSource::PositionFrames() const {
    std::lock_guard lock(mutex_);
    return position_;
}

void SoundSource::SetTimeSamples(int samples) {
    std::lock_guard lock(mutex_);
    if (!clip_) return;
    SetPositionLocked(samples);
}

// The caller holds mutex_ and has checked clip_. With 100 frames, a seek to 500 lands on 99; an
// empty clip gives 0.
void SoundSource::SetPositionLocked(double frames) {
    // The last frame is the furthest a seek goes; the end itself is "finished".
    const double last = std::max(0, clip_->Samples() - 1);
    position_ = std::clamp(frames, 0.0, last);
}

void SoundSource::Advance(double seconds) {
    std::shared_ptr<AudioClip> ended;
    {
        std::lock_guard lock(mutex_);
        if (!playing_ || !clip_ || seconds <= 0) return;
        // The fraction is kept so that short steps don't lose time: 0.01 s at 22050 Hz adds 220.5
        // frames.
        position_ += seconds * clip_->Frequency();
        if (position_ >= clip_->Samples()) {
            playing_ = false;
            position_ = 0;
            ended = clip_;
        }
    }
    Rested(ended);
}

void SoundSource::CopySettingsFrom(const SoundSource& other) {
    // Going on would rewind and stop this source through SetClip.
    if (&other == this) return;
    std::shared_ptr<AudioClip> clip = other.Clip();
    SetClip(std::move(clip));
}

}  // namespace quillora
