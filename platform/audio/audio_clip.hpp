#pragma once

// A sound held whole in memory: float samples in -1..1, interleaved by channel. Shared by
// whoever plays it (std::shared_ptr); a clip lives as long as something refers to it.
//
// Sample offsets and counts are per channel ("frames"), as everywhere in the app's audio.
// Reads past the end give silence; writes past the end are dropped.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace quillora {

class AudioClip {
public:
    // Null when the shape makes no sense: no channels, no rate, a negative length, or more
    // samples than the app could ever hold.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels,
                                             int frequency);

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
    // All values, for the main thread (only the main thread writes; an output thread copies
    // through GetData).
    std::span<const float> Data() const { return data_; }

    AudioClip(std::string name, int lengthSamples, int channels, int frequency);

private:
    std::string name_;
    int samples_;
    int channels_;
    int frequency_;
    std::vector<float> data_;
    // GetData and SetData may meet from the main thread and a device thread.
    mutable std::mutex mutex_;
};

}  // namespace quillora
