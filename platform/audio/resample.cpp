#include "platform/audio/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quillora {

std::vector<float> MixToMono(std::span<const float> interleaved, int channels) {
    if (channels <= 1) return {interleaved.begin(), interleaved.end()};
    const std::size_t c = static_cast<std::size_t>(channels);
    std::vector<float> mono(interleaved.size() / c);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < c; ++k) sum += interleaved[i * c + k];
        mono[i] = sum / static_cast<float>(channels);
    }
    return mono;
}

std::vector<float> Resample(std::span<const float> mono, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) return {};
    if (fromRate == toRate) return {mono.begin(), mono.end()};

    const auto outCount = static_cast<std::size_t>(static_cast<std::int64_t>(mono.size()) * toRate / fromRate);
    std::vector<float> out(outCount);
    const double step = static_cast<double>(fromRate) / toRate;  // input samples per output sample
    // Cut-off relative to the input's Nyquist frequency; below 1 when going down.
    const double cutoff = std::min(1.0, static_cast<double>(toRate) / fromRate) * 0.97;
    constexpr double zeroCrossings = 8;
    const double halfWidth = zeroCrossings / cutoff;  // in input samples
    const auto last = static_cast<std::int64_t>(mono.size()) - 1;

    for (std::size_t i = 0; i < outCount; ++i) {
        const double center = static_cast<double>(i) * step;
        const auto first = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(center - halfWidth)));
        const auto end = std::min<std::int64_t>(last, static_cast<std::int64_t>(std::floor(center + halfWidth)));
        double sum = 0;
        double weights = 0;
        for (std::int64_t k = first; k <= end; ++k) {
            const double x = center - static_cast<double>(k);
            const double arg = std::numbers::pi * cutoff * x;
            const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
            const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * x / halfWidth));  // Hann
            const double w = sinc * window;
            sum += w * mono[static_cast<std::size_t>(k)];
            weights += w;
        }
        // Normalising by the weights keeps a constant level, also near the ends.
        out[i] = weights != 0 ? static_cast<float>(sum / weights) : 0.0f;
    }
    return out;
}

}  // namespace quillora
