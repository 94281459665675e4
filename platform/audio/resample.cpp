#include "platform/audio/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>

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

namespace {

// One tap of the filter: Hann-windowed sinc at distance x (input samples) from the centre.
double Tap(double x, double cutoff, double halfWidth) {
    if (std::abs(x) > halfWidth) return 0;
    const double arg = std::numbers::pi * cutoff * x;
    const double sinc = std::abs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
    return sinc * 0.5 * (1.0 + std::cos(std::numbers::pi * x / halfWidth));
}

}  // namespace

std::vector<float> Resample(std::span<const float> mono, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) return {};
    if (fromRate == toRate) return {mono.begin(), mono.end()};

    const auto outCount =
        static_cast<std::size_t>(static_cast<std::int64_t>(mono.size()) * toRate / fromRate);
    std::vector<float> out(outCount);
    // Cut-off relative to the input's Nyquist frequency; below 1 when going down.
    const double cutoff = std::min(1.0, static_cast<double>(toRate) / fromRate) * 0.97;
    constexpr double zeroCrossings = 8;
    const double halfWidth = zeroCrossings / cutoff;  // in input samples
    const auto size = static_cast<std::int64_t>(mono.size());

    // Output i lies at input position i × M / L: whole part q, fraction p / L. The L phases
    // repeat, so their taps are computed once (unless the rates share almost nothing).
    const std::int64_t divisor = std::gcd(fromRate, toRate);
    const std::int64_t phases = toRate / divisor;     // L
    const std::int64_t advance = fromRate / divisor;  // M
    const auto firstOffset = static_cast<std::int64_t>(std::floor(-halfWidth));
    const auto tapCount = static_cast<std::int64_t>(std::ceil(2 * halfWidth)) + 2;
    const bool useTable = phases * tapCount <= (std::int64_t{1} << 22);
    std::vector<double> table;
    if (useTable) {
        table.resize(static_cast<std::size_t>(phases * tapCount));
        for (std::int64_t p = 0; p < phases; ++p) {
            const double fraction = static_cast<double>(p) / static_cast<double>(phases);
            for (std::int64_t j = 0; j < tapCount; ++j) {
                table[static_cast<std::size_t>(p * tapCount + j)] =
                    Tap(fraction - static_cast<double>(firstOffset + j), cutoff, halfWidth);
            }
        }
    }

    for (std::size_t i = 0; i < outCount; ++i) {
        const std::int64_t position = static_cast<std::int64_t>(i) * advance;
        const std::int64_t whole = position / phases;
        const std::int64_t phase = position % phases;
        const double fraction = static_cast<double>(phase) / static_cast<double>(phases);
        double sum = 0;
        double weights = 0;
        for (std::int64_t j = 0; j < tapCount; ++j) {
            const std::int64_t k = whole + firstOffset + j;
            if (k < 0 || k >= size) continue;
            const double w = useTable
                                 ? table[static_cast<std::size_t>(phase * tapCount + j)]
                                 : Tap(fraction - static_cast<double>(firstOffset + j), cutoff, halfWidth);
            sum += w * mono[static_cast<std::size_t>(k)];
            weights += w;
        }
        // Normalising by the weights keeps a constant level, also near the ends.
        out[i] = weights != 0 ? static_cast<float>(sum / weights) : 0.0f;
    }
    return out;
}

}  // namespace quillora
