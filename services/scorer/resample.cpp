/*
 * Converts 16-bit samples between rates, choosing the method by direction: straight-line
 * interpolation in integers going up, a windowed-sinc low-pass going down. Both give size * toRate
 * / fromRate samples, rounded down, and work out each one independently from its position in the
 * input.
 */
#include "services/scorer/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillora::scorer {
namespace {

// Filtering can overshoot the 16-bit range at sharp edges, so the value is saturated rather than
// left to wrap.
std::int16_t Clamp16(double value) { return std::int16_t(std::clamp(std::lround(value), -32768L, 32767L)); }

std::vector<std::int16_t> Interpolate(std::span<const std::int16_t> in, int fromRate, int toRate) {
    const std::size_t count = std::size_t(std::uint64_t(in.size()) * toRate / fromRate);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Counts in steps of 1/toRate of an input sample: from 8000 to 16000, i = 3 gives 24000,
        // so `left` is 1 and the fraction 8000 is halfway to in[2].
        const std::uint64_t position = std::uint64_t(i) * fromRate;
        const std::size_t left = std::size_t(position / toRate);
        const std::int64_t fraction = std::int64_t(position % toRate);
        const std::int64_t a = in[left];
        // Past the last sample, its value is held.
        const std::int64_t b = left + 1 < in.size() ? in[left + 1] : a;
        const std::int64_t scaled = a * (toRate - fraction) + b * fraction;
        // Round half away from zero so the result does not drift towards negative values.
        const std::int64_t half = toRate / 2;
        out[i] = std::int16_t(scaled >= 0 ? (scaled + half) / toRate : -((-scaled + half) / toRate));
    }
    return out;
}

std::vector<std::int16_t> Decimate(std::span<const std::int16_t> in, int fromRate, int toRate) {
    constexpr int HalfWidth = 24;  // taps on each side, at the output rate
    const double ratio = double(toRate) / fromRate;
    // From 16000 to 8000 the ratio is 0.5 and the cutoff 0.46 of the input's Nyquist limit, or
    // 3680 Hz; `reach` is then 48 input samples each side.
    const double cutoff = 0.92 * ratio;  // leave a transition band below the new Nyquist limit
    const double reach = HalfWidth / ratio;
    const std::size_t count = std::size_t(std::uint64_t(in.size()) * toRate / fromRate);
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double centre = double(i) / ratio;
        const auto first = std::ptrdiff_t(std::ceil(centre - reach));
        const auto last = std::ptrdiff_t(std::floor(centre + reach));
        double sum = 0.0;
        double weight = 0.0;
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(first, 0);
             k <= last && k < std::ptrdiff_t(in.size()); ++k) {
            const double x = double(k) - centre;
            const double arg = std::numbers::pi * cutoff * x;
            const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
            const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x / reach) +
                                  0.08 * std::cos(2.0 * std::numbers::pi * x / reach);
            const double h = sinc * window;
            sum += h * in[std::size_t(k)];
            weight += h;
        }
        // Dividing by the summed weights keeps a steady level steady, even near the ends where the
        // input cuts the window short.
        out[i] = Clamp16(weight != 0.0 ? sum / weight : 0.0);
    }
    return out;
}

}  // namespace

std::vector<std::int16_t> ResamplePcm16(std::span<const std::int16_t> samples, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0 || samples.empty()) return {};
    if (fromRate == toRate) return {samples.begin(), samples.end()};
    return toRate > fromRate ? Interpolate(samples, fromRate, toRate) : Decimate(samples, fromRate, toRate);
}

}  // namespace quillora::scorer
