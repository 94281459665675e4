/*
 * Plays the registered sound sources by mixing them into the float stream of SDL's default output
 * device. SDL's audio thread enters through Callback; Fill then collects the playing sources under
 * mutex_ and has AudioMixer::Mix add them up outside the lock. The other methods share the source
 * list under the same mutex. Sources are held weakly, so registering one does not keep it alive.
 * Mix moves sources on as their samples are used, while Update does so by frame time when the
 * device is stopped.
 */
#include "desktop/sdl_audio_output.hpp"

#include <algorithm>
#include <cmath>

namespace quillora {

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        error = "audio is not initialised";
        return nullptr;
    }
    // Made before the device because the callback gets this address; later moves of the unique_ptr
    // leave the object where it is.
    auto output = std::make_unique<SdlAudioOutput>(OpenToken{});
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms: short enough for a tap to sound at once
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = output.get();
    SDL_AudioSpec have{};
    // Rate and channel count may come back changed, but the format may not: SDL converts if
    // needed, so Callback can rely on floats.
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (output->device_ == 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // The device opens paused. Both values must be stored before it is unpaused, since the audio
    // thread reads them from its first callback on.
    output->rate_ = have.freq;
    output->channels_ = have.channels;
    SDL_PauseAudioDevice(output->device_, 0);
    return output;
}

SdlAudioOutput::~SdlAudioOutput() {
    // Closing waits for a running callback, so nothing touches this object afterwards.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SdlAudioOutput::Register(std::weak_ptr<SoundSource> source) {
    std::lock_guard lock(mutex_);
    // Two weak pointers match when neither orders before the other, meaning they share one owner.
    // This works for expired ones too, and keeps a source registered twice from being mixed twice.
    const bool known = std::any_of(sources_.begin(), sources_.end(), [&source](const auto& s) {
        return !s.owner_before(source) && !source.owner_before(s);
    });
    if (!known) sources_.push_back(std::move(source));
}

void SdlAudioOutput::Update(float frameSeconds) {
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [](const std::weak_ptr<SoundSource>& s) { return s.expired(); });
    // Unless the device is stopped, Mix advances the sources; doing it here as well would move
    // them on twice.
    if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED) return;
    for (const auto& weak : sources_) {
        if (auto source = weak.lock()) source->Advance(frameSeconds);
    }
}

bool SdlAudioOutput::AnyPlaying() const {
    std::lock_guard lock(mutex_);
    return std::any_of(sources_.begin(), sources_.end(), [](const std::weak_ptr<SoundSource>& s) {
        const auto source = s.lock();
        return source && source->IsPlaying();
    });
}

// Expired entries can stay in the list until the next Update, so they are left out of the count.
std::size_t SdlAudioOutput::Registered() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(sources_.begin(), sources_.end(), [](const auto& s) { return !s.expired(); }));
}

void SdlAudioOutput::Callback(void* self, Uint8* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // SDL counts bytes: 1024 stereo frames arrive as 8192 bytes, which are 2048 floats.
    output->Fill({reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float)});
}

void SdlAudioOutput::Fill(std::span<float> out) {
    // Mix adds to what is there, so the buffer must start as silence.
    std::fill(out.begin(), out.end(), 0.0f);
    {
        std::lock_guard lock(mutex_);
        playing_.clear();
        for (const auto& weak : sources_) {
            // The strong references keep these sources alive through the mixing, and the lock need
            // not be held meanwhile, so a Register on another thread does not wait for it.
            if (auto source = weak.lock(); source && source->IsPlaying())
                playing_.push_back(std::move(source));
        }
    }
    mixer_.Mix(playing_, out, channels_, rate_);
    // The last reference to a source may be this list; let it go outside the lock.
    playing_.clear();
}

void AudioMixer::Mix(std::span<const std::shared_ptr<SoundSource>> sources, std::span<float> out,
                     int channels, int rate) {
    if (channels < 1 || rate < 1) return;
    const std::size_t frames = out.size() / static_cast<std::size_t>(channels);
    std::unordered_map<const SoundSource*, double> next;
    for (const auto& source : sources) {
        if (!source || !source->IsPlaying()) continue;
        const std::shared_ptr<AudioClip> clip = source->Clip();
        if (!clip || clip->Samples() == 0) continue;
        const int clipChannels = clip->Channels();
        // Clip frames per output frame: a 24000 Hz clip on a 48000 Hz device gives 0.5.
        const double step = static_cast<double>(clip->Frequency()) / rate;
        // The exact frame, not Time(): float seconds drift past half a frame after about 256 s.
        double start = source->PositionFrames();
        // A cursor within half a frame of the source's own position means playback ran on, so the
        // exact fraction is resumed and blocks join smoothly. A larger gap means a seek or
        // restart, and the source's position wins. At 44100 Hz into 48000, 1024 output frames use
        // 940.8 clip frames, so a start at 0 resumes at 940.8.
        if (auto it = cursors_.find(source.get());
            it != cursors_.end() && std::fabs(it->second - start) < 0.5) {
            start = it->second;
        } else if (std::fabs(start - std::round(start)) < 1e-3) {
            start = std::round(start);  // a seek in float seconds lands a hair off a whole frame
        }
        const auto first = static_cast<int>(std::floor(start));
        // Enough clip frames for every output frame and the one after, for interpolation.
        const auto needed = static_cast<std::size_t>(std::ceil(step * static_cast<double>(frames))) + 2;
        input_.assign(needed * static_cast<std::size_t>(clipChannels), 0.0f);
        // A clip that gives no data is skipped for this block: its source is not advanced and its
        // cursor is dropped.
        if (!clip->GetData(input_, std::min(first, clip->Samples()))) continue;
        const double remaining = clip->Samples() - start;
        std::size_t played = frames;
        for (std::size_t f = 0; f < frames; ++f) {
            const double offset = start - first + static_cast<double>(f) * step;
            // The left side is the clip frames used since `start`. With 100 remaining and a step
            // of 0.5, the loop ends at output frame 200 and the rest of the block gets nothing
            // from this source.
            if (offset - (start - first) >= remaining) {
                played = f;
                break;
            }
            // Counted from `first`, where input_ begins. A start of 940.8 gives i = 0 and t = 0.8,
            // so a fifth of frame 940 and four fifths of 941.
            const auto i = static_cast<std::size_t>(offset);
            const auto t = static_cast<float>(offset - static_cast<double>(i));
            for (int c = 0; c < channels; ++c) {
                // Mono goes to every channel; more channels than the device has are dropped.
                const int from = std::min(c, clipChannels - 1);
                const float a =
                    input_[i * static_cast<std::size_t>(clipChannels) + static_cast<std::size_t>(from)];
                const float b =
                    input_[(i + 1) * static_cast<std::size_t>(clipChannels) + static_cast<std::size_t>(from)];
                out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] +=
                    t == 0 ? a : a + (b - a) * t;
            }
        }
        if (played == frames) {
            // The source moves on by the block's length in output time, while the cursor keeps the
            // matching clip position in full precision.
            source->Advance(static_cast<double>(frames) / rate);
            next[source.get()] = start + static_cast<double>(frames) * step;
        } else {
            source->Advance(remaining / clip->Frequency());  // to its end: it stops
        }
    }
    // Sources that stopped or went are forgotten, so a new one at the same address starts fresh.
    cursors_ = std::move(next);
    // Clamped only after all sources are added: two at 0.7 sum to 1.4 and come out as 1.
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
}

// The output is never null: when no device opens, a NullAudioOutput takes its place and `problem`
// tells why.
DesktopAudioOutput OpenDesktopAudioOutput() {
    DesktopAudioOutput result;
    if (auto device = SdlAudioOutput::Open(result.problem)) {
        const char* driver = SDL_GetCurrentAudioDriver();
        // Rate and channels are those the device really got, read before `device` is moved into
        // the result.
        result.device = std::string(driver != nullptr ? driver : "?") + ", " +
                        std::to_string(device->Rate()) + " Hz, " + std::to_string(device->Channels()) +
                        " channels";
        result.output = std::move(device);
        return result;
    }
    result.output = std::make_unique<NullAudioOutput>();
    return result;
}

}  // namespace quillora
