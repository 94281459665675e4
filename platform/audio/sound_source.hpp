#pragma once

// Something that plays a clip: the app's players and sentence rows each own one. Held by
// std::shared_ptr; the sound arbiter and the output keep std::weak_ptr, so a source whose
// element is gone reads as none to them.
//
// Playing rules the players rely on:
//  * Play() resumes from the current position (after Pause or a seek); on a source that is
//    already playing it starts the clip again from its beginning (a replay);
//  * Stop() ends playback and returns to the start; reaching the clip's end does the same;
//  * a new clip stops playback and starts at its beginning.
// A mutex guards the state so an output device's thread can follow the position.

#include <memory>
#include <mutex>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

class SoundSource {
public:
    static std::shared_ptr<SoundSource> Create() { return std::make_shared<SoundSource>(); }

    void SetClip(std::shared_ptr<AudioClip> clip);
    std::shared_ptr<AudioClip> Clip() const;

    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const;
    bool IsPaused() const;

    // Playback position in seconds and in frames of the clip; 0 without a clip. Setting it
    // keeps the playing or paused state and is kept within the clip.
    float Time() const;
    void SetTime(float seconds);
    int TimeSamples() const;
    void SetTimeSamples(int samples);
    // The exact position in frames, fractional between them: what an output mixes from. Time()
    // is float seconds, which past a few minutes is off by more than half a frame.
    double PositionFrames() const;

    // For output back ends: moves a playing source on by `seconds` of its clip's time and
    // stops it at the clip's end.
    void Advance(double seconds);

    // A source cloned with its element gets the template's clip; it starts stopped.
    void CopySettingsFrom(const SoundSource& other);

private:
    void SetPositionLocked(double frames);

    mutable std::mutex mutex_;
    std::shared_ptr<AudioClip> clip_;
    double position_ = 0;  // in frames; fractional so small frame steps add up exactly
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace quillora
