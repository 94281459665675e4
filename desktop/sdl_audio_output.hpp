#pragma once

#include <SDL.h>

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_output.hpp"

namespace quillora {

// Adds what sound sources play next into an output buffer and moves each source on by the
// frames it played. A source's own position is given in seconds; the mixer keeps each
// source's exact place between buffers, so consecutive buffers join sample for sample, and
// takes the source's position again only when it jumped (a seek, a replay, a new clip).
class AudioMixer {
public:
    // `out` is interleaved with `channels` per frame at `rate`; it is added to and the sum is
    // limited to -1..1.
    void Mix(std::span<const std::shared_ptr<SoundSource>> sources, std::span<float> out, int channels,
             int rate);

private:
    std::unordered_map<const SoundSource*, double> cursors_;  // in frames of each source's clip
    std::vector<float> input_;
};

// Mixes every playing sound source into one SDL playback device. The device thread reads the
// clips and moves each source on by the samples it actually played, so a player's time line
// follows what the learner hears, not the frame clock.
class SdlAudioOutput final : public AudioOutput {
public:
    // Opens the default playback device (float samples; rate and channels as the device
    // likes). Null with `error` set when there is no device; SDL's audio must be initialised.
    static std::unique_ptr<SdlAudioOutput> Open(std::string& error);
    ~SdlAudioOutput() override;

    void Register(std::weak_ptr<SoundSource> source) override;
    // Main thread, once a frame: forgets sources whose elements are gone. Should the device
    // go away (unplugged), playing sources move on with the clock instead, as without a
    // device, so no player waits for a sound that can no longer end.
    void Update(float frameSeconds) override;
    bool AnyPlaying() const override;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    std::size_t Registered() const;

    struct OpenToken {};
    explicit SdlAudioOutput(OpenToken) {}

private:
    static void Callback(void* self, Uint8* stream, int bytes);
    void Fill(std::span<float> out);

    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<SoundSource>> sources_;
    // The device thread's own.
    std::vector<std::shared_ptr<SoundSource>> playing_;
    AudioMixer mixer_;
};

// The desktop's output: the SDL device, or (no device) the null output that advances with the
// clock. `device` describes the device opened ("pulseaudio, 48000 Hz, 2 channels"); without
// one `problem` says why.
struct DesktopAudioOutput {
    std::unique_ptr<AudioOutput> output;
    std::string device;
    std::string problem;
};
DesktopAudioOutput OpenDesktopAudioOutput();

}  // namespace quillora
