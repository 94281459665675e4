/*
 * Holds a clip's sound in one of three forms, a decoder over compressed bytes, 16-bit values or
 * floats, and gives out floats from whichever it has. Reading copies or decodes just the stretch
 * asked for, while writing, or asking for all values at once, first turns a compact clip into
 * floats for good. That change happens behind const methods too, so reads and writes hold the
 * clip's mutex. A span is a compressed clip whose decoder reads another clip, so reading it takes
 * two locks, the span's first and then the source's.
 */
#include "platform/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quillora {

namespace {

constexpr float Pcm16Scale = 1.0f / 32768.0f;

// A share of a budget: gives its bytes back when the last holder lets go.
struct BudgetShare {
    BudgetShare(std::shared_ptr<std::atomic<std::size_t>> used, std::size_t bytes)
        : used(std::move(used)), bytes(bytes) {}
    ~BudgetShare() { used->fetch_sub(bytes); }
    // A copy would subtract the same bytes from the counter a second time when it is destroyed.
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    std::shared_ptr<std::atomic<std::size_t>> used;
    std::size_t bytes;
};

// Zero length passes, so an empty clip is valid. The product is taken in 64 bits because an int
// product could overflow before it is compared with the limit.
bool ShapeFits(int lengthSamples, int channels, int frequency) {
    if (lengthSamples < 0 || channels < 1 || frequency < 1) return false;
    // 2^31 floats is 8 GiB: far beyond any clip of this app, and the limit of an int index.
    return static_cast<std::int64_t>(lengthSamples) * channels <= std::numeric_limits<int>::max();
}

// A span of another clip, read from it as it is played: 16-bit values of the floats it gives
// (a compressed clip's own are 16-bit, so nothing is lost).
class SpanDecoder final : public ClipDecoder {
public:
    // Where the source is compressed and its decoder can be cloned, the span reads through a
    // separate decoder, so playing it does not move the source's own reading position.
    SpanDecoder(std::shared_ptr<const AudioClip> whole, int begin, int frames)
        : whole_(AudioClip::OwnReader(std::move(whole))), begin_(begin), frames_(frames) {}

    std::size_t Read(std::int16_t* out, std::size_t frames, std::size_t offset) override {
        // Offsets count from the start of the span. This test also keeps the subtraction below
        // from wrapping around, since both sides are unsigned.
        if (offset >= static_cast<std::size_t>(frames_)) return 0;
        frames = std::min(frames, static_cast<std::size_t>(frames_) - offset);
        const auto channels = static_cast<std::size_t>(whole_->Channels());
        values_.resize(frames * channels);
        if (!whole_->GetData(values_, begin_ + static_cast<int>(offset))) return 0;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // The upper bound is one 16-bit step below 1: a float of 1.0 times 32768 would give
            // 32768, one more than an int16_t holds. Values that came from 16-bit samples pass
            // through unchanged.
            const float v = std::clamp(values_[i], -1.0f, 32767.0f / 32768.0f);
            out[i] = static_cast<std::int16_t>(std::lround(v * 32768.0f));
        }
        return frames;
    }
    void Rest() override {
        whole_->Rest();
        values_ = {};
    }
    std::size_t StorageBytes() const override {
        return whole_->StorageBytes() + values_.capacity() * sizeof(float);
    }
    // The constructor asks for a reader again, so the copy gets its own decoder wherever the
    // source can give one.
    std::unique_ptr<ClipDecoder> Clone() const override {
        return std::make_unique<SpanDecoder>(whole_, begin_, frames_);
    }

private:
    std::shared_ptr<const AudioClip> whole_;
    int begin_;
    int frames_;
    std::vector<float> values_;
};

}  // namespace

// Reserves the bytes without a lock: the new total is stored only if no other thread has changed
// the counter since it was read, and a failed exchange reloads `used` so that the limit is tested
// again.
std::shared_ptr<void> ClipBudget::Take(std::size_t bytes) {
    std::size_t used = state_->used.load();
    do {
        // Written as subtractions so that a huge request cannot overflow a sum. With a limit of
        // 100 and 70 used, a request for 40 is refused because 70 > 60, and one for 30 just fits.
        if (bytes > state_->limit || used > state_->limit - bytes) return nullptr;
    } while (!state_->used.compare_exchange_weak(used, used + bytes));
    // The share keeps the counter alive, so a clip may outlive its budget.
    std::shared_ptr<std::atomic<std::size_t>> counter(state_, &state_->used);
    return std::make_shared<BudgetShare>(std::move(counter), bytes);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    if (!ShapeFits(lengthSamples, channels, frequency)) return nullptr;
    return std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::FromPcm16(std::string name, std::unique_ptr<std::int16_t[]> values,
                                                int lengthSamples, int channels, int frequency,
                                                std::shared_ptr<void> share) {
    // Null values are accepted for an empty clip, which has nothing to read.
    if (!ShapeFits(lengthSamples, channels, frequency) || (!values && lengthSamples > 0)) return nullptr;
    auto clip = std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
    clip->pcm16_ = std::move(values);
    clip->share_ = std::move(share);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromEncoded(std::string name, std::unique_ptr<ClipDecoder> decoder,
                                                  int lengthSamples, int channels, int frequency,
                                                  std::shared_ptr<void> share) {
    if (!ShapeFits(lengthSamples, channels, frequency) || !decoder) return nullptr;
    auto clip = std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
    clip->encoded_ = std::move(decoder);
    clip->share_ = std::move(share);
    return clip;
}

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : name_(std::move(name)), samples_(lengthSamples), channels_(channels), frequency_(frequency) {}

// For a compact clip the requested size does not matter: it is converted whole, since a clip is
// held in one form at a time. For a float clip only the missing part is added, as zeros.
void AudioClip::GrowLocked(std::size_t values) const {
    values = std::min(values, Values());
    if (encoded_) {
        // Decoded whole, once; the decoder goes.
        std::vector<std::int16_t> all(Values());
        // The decoder may give fewer frames than the clip's stated length; the floats after them
        // stay zero, so the clip keeps its length and ends in silence.
        const std::size_t frames = encoded_->Read(all.data(), static_cast<std::size_t>(samples_), 0);
        encoded_.reset();
        data_.assign(Values(), 0.0f);
        const std::size_t decoded = frames * static_cast<std::size_t>(channels_);
        for (std::size_t i = 0; i < decoded; ++i) data_[i] = static_cast<float>(all[i]) * Pcm16Scale;
        return;
    }
    if (pcm16_) {
        // A compact clip becomes a float clip, every value kept.
        data_.resize(Values());
        const std::int16_t* from = pcm16_.get();
        for (std::size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<float>(from[i]) * Pcm16Scale;
        pcm16_.reset();
        return;
    }
    if (values <= data_.size()) return;
    if (values > data_.capacity()) {
        // Grown like a vector, but never past the clip: a long capture ends at its length.
        data_.reserve(std::min(Values(), std::max({values, data_.capacity() * 2, std::size_t{8192}})));
    }
    // The reserve above has made the room, at least doubling it unless the clip's length is
    // reached, so a capture written in small pieces is not moved at each write. A write that
    // starts beyond the stored part leaves zeros in the gap.
    data_.resize(values, 0.0f);
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
    // An offset equal to the length is allowed and yields silence alone.
    if (offsetSamples < 0 || offsetSamples > samples_) return false;
    std::lock_guard lock(mutex_);
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    std::size_t copied = 0;
    if (encoded_) {
        const auto channels = static_cast<std::size_t>(channels_);
        // The decoder counts in frames, the caller in values, hence the division here and the
        // multiplication after the read.
        const std::size_t frames = std::min(out.size(), Values() - start) / channels;
        scratch_.resize(frames * channels);
        copied = encoded_->Read(scratch_.data(), frames, static_cast<std::size_t>(offsetSamples)) * channels;
        for (std::size_t i = 0; i < copied; ++i) out[i] = static_cast<float>(scratch_[i]) * Pcm16Scale;
    } else if (pcm16_) {
        copied = std::min(out.size(), Values() - start);
        const std::int16_t* from = pcm16_.get() + start;
        for (std::size_t i = 0; i < copied; ++i) out[i] = static_cast<float>(from[i]) * Pcm16Scale;
    } else if (start < data_.size()) {
        copied = std::min(out.size(), data_.size() - start);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), copied, out.begin());
    }
    // Whatever was not copied is cleared: the part past the clip's end, past what was written, or
    // past where decoding stopped.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(copied), out.end(), 0.0f);
    return true;
}

std::shared_ptr<AudioClip> AudioClip::Cut(std::string name, long long firstFrame, long long frames) const {
    const auto length = static_cast<long long>(samples_);
    const long long first = std::clamp(firstFrame, 0LL, length);
    // A start before the clip shortens the cut instead of shifting it: in a clip of 100 frames,
    // first -10 with 30 frames gives [0, 20). A range wholly outside gives an empty clip, not
    // null.
    const long long end = std::clamp(firstFrame + std::max(0LL, frames), first, length);
    const long long count = end - first;
    auto cut = Create(std::move(name), static_cast<int>(count), channels_, frequency_);
    if (!cut) return nullptr;
    std::vector<float> values(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_));
    // The mutex is not held here because GetData locks it itself, and a std::mutex must not be
    // locked twice by one thread.
    if (!values.empty() && GetData(values, static_cast<int>(first))) cut->SetData(values, 0);
    return cut;
}

bool AudioClip::SetData(std::span<const float> in, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples > samples_) return false;
    std::lock_guard lock(mutex_);
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    const std::size_t room = std::min(in.size(), Values() - start);
    // Returning before GrowLocked keeps a compact clip compact when there is nothing to write.
    if (room == 0) return true;
    // A compact clip is converted whole at this point, so the samples around the written stretch
    // survive.
    GrowLocked(start + room);
    std::copy_n(in.begin(), room, data_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

std::span<const float> AudioClip::Data() const {
    std::lock_guard lock(mutex_);
    // Once the storage has its full size, later writes no longer reallocate it, so the returned
    // span stays valid for as long as the clip lives.
    GrowLocked(Values());
    return data_;
}

std::shared_ptr<const AudioClip> AudioClip::OwnReader(std::shared_ptr<const AudioClip> clip) {
    if (!clip) return clip;
    std::unique_ptr<ClipDecoder> decoder;
    {
        std::lock_guard lock(clip->mutex_);
        // Looked at under the lock because Data or SetData on another thread may be replacing the
        // decoder with floats.
        if (clip->encoded_) decoder = clip->encoded_->Clone();
    }
    if (!decoder) return clip;
    // The copy holds the clip's budget share too: the bytes it reads are the ones counted.
    return FromEncoded(clip->name_, std::move(decoder), clip->samples_, clip->channels_, clip->frequency_,
                       clip->share_);
}

std::shared_ptr<AudioClip> AudioClip::SpanOf(std::shared_ptr<const AudioClip> clip, int begin, int frames,
                                             std::string name) {
    // Comparing with the difference avoids overflow in begin + frames. In a clip of 100 frames,
    // begin 80 allows 20 frames (80 > 80 is false) but not 21 (80 > 79).
    if (!clip || begin < 0 || frames <= 0 || begin > clip->Samples() - frames) return nullptr;
    // Read before the clip is moved into the decoder, which leaves the pointer empty.
    const int channels = clip->Channels(), rate = clip->Frequency();
    return FromEncoded(std::move(name), std::make_unique<SpanDecoder>(std::move(clip), begin, frames), frames,
                       channels, rate);
}

std::size_t AudioClip::StorageBytes() const {
    std::lock_guard lock(mutex_);
    // Capacity is counted, not size, because reserved memory is held whether or not it is filled.
    if (encoded_) return encoded_->StorageBytes() + scratch_.capacity() * sizeof(std::int16_t);
    return pcm16_ ? Values() * sizeof(std::int16_t) : data_.capacity() * sizeof(float);
}

void AudioClip::Rest() const {
    // The lock keeps the decoding state from being dropped in the middle of another thread's read.
    std::lock_guard lock(mutex_);
    if (!encoded_) return;
    encoded_->Rest();
    scratch_.clear();
    scratch_.shrink_to_fit();
}

}  // namespace quillora
