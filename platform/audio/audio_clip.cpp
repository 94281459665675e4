#include "platform/audio/audio_clip.hpp"

#include <algorithm>
#include <limits>

namespace quillora {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels,
                                             int frequency) {
    if (lengthSamples < 0 || channels < 1 || frequency < 1) return nullptr;
    // 2^31 floats is 8 GiB: far beyond any clip of this app, and the limit of an int index.
    if (static_cast<std::int64_t>(lengthSamples) * channels > std::numeric_limits<int>::max()) return nullptr;
    return std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency);
}

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : name_(std::move(name)),
      samples_(lengthSamples),
      channels_(channels),
      frequency_(frequency),
      data_(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.0f) {}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
    if (offsetSamples < 0 || offsetSamples > samples_) return false;
    std::lock_guard lock(mutex_);
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    const std::size_t available = std::min(out.size(), data_.size() - start);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(start), available, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(available), out.end(), 0.0f);
    return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetSamples) {
    if (offsetSamples < 0 || offsetSamples > samples_) return false;
    std::lock_guard lock(mutex_);
    const std::size_t start = static_cast<std::size_t>(offsetSamples) * static_cast<std::size_t>(channels_);
    const std::size_t room = std::min(in.size(), data_.size() - start);
    std::copy_n(in.begin(), room, data_.begin() + static_cast<std::ptrdiff_t>(start));
    return true;
}

}  // namespace quillora
