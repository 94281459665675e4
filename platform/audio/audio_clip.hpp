#pragma once

// A sound held whole in memory, interleaved by channel, shared by whoever plays it
// (std::shared_ptr); a clip lives as long as something refers to it.
//
// Sample offsets and counts are per channel ("frames"), as everywhere in the app's audio.
// Reads past the end give silence; writes past the end are dropped.
//
// Storage is kept small without changing what a clip reads back:
//  * a clip made with Create() holds float samples, and only as far as they were written: the
//    600-second capture clip costs memory for what the microphone has filled, not for ten
//    minutes of silence; the rest reads as zeros;
//  * 16-bit clips (FromPcm16) read back as value / 32768, half the memory of floats;
//  * compressed clips (FromEncoded: the MP3s of a lesson) keep only their encoded bytes, a
//    tenth of their samples or less, and are decoded a stretch at a time as they are read; a
//    player that stops lets the decoding state go (Rest), the bytes stay.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quillora {

// Memory that a group of clips may hold together (the sentence clips of a lesson, say). A clip
// made under a budget holds a share of it and gives it back when the clip goes.
class ClipBudget {
public:
    explicit ClipBudget(std::size_t bytes) : state_(std::make_shared<State>(bytes)) {}

    // A share of `bytes`, or null when it does not fit in what is left.
    std::shared_ptr<void> Take(std::size_t bytes);
    std::size_t Limit() const { return state_->limit; }
    std::size_t Used() const { return state_->used.load(); }

private:
    struct State {
        explicit State(std::size_t bytes) : limit(bytes) {}
        const std::size_t limit;
        // Shares are given back wherever the last reference to a clip goes (an output thread).
        std::atomic<std::size_t> used{0};
    };
    std::shared_ptr<State> state_;
};

// The decoding side of a compressed clip. Called with the clip's lock held, so one caller at a
// time.
class ClipDecoder {
public:
    virtual ~ClipDecoder() = default;
    // Writes up to `frames` frames (interleaved 16-bit) from frame `offset` into `out`; returns
    // the frames written, fewer at the end of the audio or where it cannot be decoded.
    virtual std::size_t Read(std::int16_t* out, std::size_t frames, std::size_t offset) = 0;
    // Lets go of the decoding state (the next Read starts it again).
    virtual void Rest() = 0;
    // Bytes held: the encoded audio and, while reading, the decoding state.
    virtual std::size_t StorageBytes() const = 0;
    // A decoder of the same audio with a decoding state of its own (the encoded bytes shared),
    // or null when it cannot be had: then every reader shares this one.
    virtual std::unique_ptr<ClipDecoder> Clone() const { return nullptr; }
};

class AudioClip {
public:
    // Null when the shape makes no sense: no channels, no rate, a negative length, or more
    // samples than the app could ever hold.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);
    // A clip of 16-bit samples (decoded audio); `values` holds lengthSamples × channels of them.
    // `share` is what the clip holds of a budget while it lives (may be null).
    static std::shared_ptr<AudioClip> FromPcm16(std::string name, std::unique_ptr<std::int16_t[]> values,
                                                int lengthSamples, int channels, int frequency,
                                                std::shared_ptr<void> share = nullptr);

    // A clip of compressed audio: `decoder` gives its samples; the caller has told its length.
    static std::shared_ptr<AudioClip> FromEncoded(std::string name, std::unique_ptr<ClipDecoder> decoder,
                                                  int lengthSamples, int channels, int frequency,
                                                  std::shared_ptr<void> share = nullptr);

    const std::string& Name() const { return name_; }
    int Samples() const { return samples_; }  // per channel
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    float Length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }

    // Copies out.size() values starting at frame `offsetSamples`; false when the offset lies
    // outside the clip (out is then left alone).
    bool GetData(std::span<float> out, int offsetSamples) const;
    // Copies `in` into the clip from frame `offsetSamples`; false when the offset lies outside.
    bool SetData(std::span<const float> in, int offsetSamples);
    // All values as floats, for the main thread (only the main thread writes; an output thread
    // copies through GetData). This turns the clip into a whole float clip first (a compact
    // one then takes twice its memory): meant for writing a recording out and for tests.
    std::span<const float> Data() const;
    // The same sound for a reader that goes through it from start to end while others may play
    // it (a stretcher making a slower copy): a compressed clip gets a decoder of its own over
    // the same bytes, so neither reader makes the other seek; any other clip is itself.
    static std::shared_ptr<const AudioClip> OwnReader(std::shared_ptr<const AudioClip> clip);
    // Frames [begin, begin + frames) of `clip` as a clip of its own that keeps no samples: it
    // reads them from `clip` (through a reader of its own) as it is played. Null when the span
    // does not lie within the clip or is empty.
    static std::shared_ptr<AudioClip> SpanOf(std::shared_ptr<const AudioClip> clip, int begin, int frames,
                                             std::string name);
    // Bytes the samples take now.
    std::size_t StorageBytes() const;
    // A compressed clip lets go of its decoding state (a player stopped); others do nothing.
    void Rest() const;

    // Frames [firstFrame, firstFrame + frames) as a clip of float samples of its own, kept within
    // this clip (a part past its end is left out).
    std::shared_ptr<AudioClip> Cut(std::string name, long long firstFrame, long long frames) const;

    AudioClip(std::string name, int lengthSamples, int channels, int frequency);

private:
    std::size_t Values() const {
        return static_cast<std::size_t>(samples_) * static_cast<std::size_t>(channels_);
    }
    // Makes the float storage hold at least `values` values (the caller holds the lock).
    void GrowLocked(std::size_t values) const;

    std::string name_;
    int samples_;
    int channels_;
    int frequency_;
    // Float clips: the first data_.size() values; everything after them is silence.
    mutable std::vector<float> data_;
    // 16-bit clips: all Values() of them, until Data() or SetData() turns the clip into floats.
    mutable std::unique_ptr<std::int16_t[]> pcm16_;
    // Compressed clips: the decoder, until Data() or SetData() turns the clip into floats.
    mutable std::unique_ptr<ClipDecoder> encoded_;
    mutable std::vector<std::int16_t> scratch_;
    std::shared_ptr<void> share_;
    // GetData and SetData may meet from the main thread and a device thread.
    mutable std::mutex mutex_;
};

}  // namespace quillora
