#include "platform/audio/time_stretch.hpp"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillora {

namespace {
// Counted on the main thread only, like the MP3 decoders.
std::size_t pendingStretchers = 0;
}  // namespace

std::size_t TimeStretcher::Pending() { return pendingStretchers; }

struct TimeStretcher::State {
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<ClipBudget> budget;
    soundtouch::SoundTouch touch;
    int channels = 1;
    int fed = 0;  // frames of the clip handed over so far
    bool flushed = false;
    std::vector<float> in;
    // The stretched samples, interleaved, already in the array the clip will keep: the last
    // slice then neither converts nor copies the whole clip.
    std::unique_ptr<std::int16_t[]> out;
    std::size_t outSize = 0;
    std::size_t outCapacity = 0;
    std::vector<float> block;

    void Reserve(std::size_t values) {
        if (values <= outCapacity) return;
        auto grown = std::make_unique_for_overwrite<std::int16_t[]>(values);
        std::copy_n(out.get(), outSize, grown.get());
        out = std::move(grown);
        outCapacity = values;
    }

    void Collect() {
        block.resize(static_cast<std::size_t>(BlockFrames * channels));
        for (;;) {
            const unsigned got = touch.receiveSamples(block.data(), static_cast<unsigned>(BlockFrames));
            if (got == 0) break;
            const std::size_t values = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels);
            // The estimate made at the start is rarely short; when it is, half as much again.
            if (outSize + values > outCapacity) Reserve(std::max(outSize + values, outCapacity * 3 / 2));
            for (std::size_t i = 0; i < values; ++i) {
                const float v = std::clamp(block[i], -1.0f, 32767.0f / 32768.0f);
                out[outSize++] = static_cast<std::int16_t>(std::lround(v * 32768.0f));
            }
        }
    }
};

TimeStretcher::TimeStretcher(std::shared_ptr<const AudioClip> clip, double speed,
                             std::shared_ptr<ClipBudget> budget)
    : state_(std::make_unique<State>()) {
    if (!clip || clip->Samples() <= 0 || !(speed >= SlowestSpeed && speed <= 1.0)) {
        error_ = "nothing to stretch";
        done_ = true;
        return;
    }
    ++pendingStretchers;
    // Read through a decoder of its own: a row may be playing the clip while it is slowed.
    state_->clip = AudioClip::OwnReader(std::move(clip));
    state_->budget = std::move(budget);
    state_->channels = state_->clip->Channels();
    state_->touch.setSampleRate(static_cast<unsigned>(state_->clip->Frequency()));
    state_->touch.setChannels(static_cast<unsigned>(state_->channels));
    state_->touch.setTempo(speed);
    // Speech: the slower, better search for where to join the pieces.
    state_->touch.setSetting(SETTING_USE_QUICKSEEK, 0);
    state_->Reserve(static_cast<std::size_t>(std::ceil(state_->clip->Samples() / speed) + BlockFrames) *
                    static_cast<std::size_t>(state_->channels));
}

TimeStretcher::~TimeStretcher() {
    if (!done_) --pendingStretchers;
}

bool TimeStretcher::StretchSlice(std::chrono::microseconds budget) {
    if (done_) return true;
    State& s = *state_;
    const auto until = std::chrono::steady_clock::now() + budget;
    const int total = s.clip->Samples();
    do {
        if (s.fed < total) {
            const int frames = std::min(BlockFrames, total - s.fed);
            s.in.resize(static_cast<std::size_t>(frames * s.channels));
            s.clip->GetData(s.in, s.fed);
            s.touch.putSamples(s.in.data(), static_cast<unsigned>(frames));
            s.fed += frames;
        } else if (!s.flushed) {
            s.touch.flush();
            s.flushed = true;
        }
        s.Collect();
        if (s.flushed) {
            Finish();
            return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void TimeStretcher::StretchAll() {
    while (!StretchSlice(std::chrono::hours(1))) {}
}

void TimeStretcher::Finish() {
    State& s = *state_;
    done_ = true;
    --pendingStretchers;
    const std::size_t values = s.outSize;
    const int frames = static_cast<int>(values / static_cast<std::size_t>(s.channels));
    std::shared_ptr<void> share;
    if (s.budget) {
        share = s.budget->Take(values * sizeof(std::int16_t));
        if (!share) {
            error_ = "the slowed clip does not fit in what is left of the clips' memory";
            state_.reset();
            return;
        }
    }
    // The array may be a little longer than the clip: the clip reads only its own length.
    result_ = AudioClip::FromPcm16(s.clip->Name() + "-slow", std::move(s.out), frames, s.channels,
                                   s.clip->Frequency(), std::move(share));
    state_.reset();
}

std::shared_ptr<AudioClip> TimeStretcher::TakeClip() { return std::move(result_); }

std::shared_ptr<AudioClip> StretchClip(std::shared_ptr<const AudioClip> clip, double speed) {
    TimeStretcher stretcher(std::move(clip), speed);
    stretcher.StretchAll();
    return stretcher.TakeClip();
}

}  // namespace quillora
