/*
 * Checks ResamplePcm16 on short hand-computed inputs and on generated tones. For the tones it
 * compares loudness, since filtered samples cannot be predicted one by one: Tone makes the input
 * and Rms measures what is left of it.
 */
#include "services/scorer/resample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillora::scorer {
namespace {

std::vector<std::int16_t> Tone(double hertz, int rate, double seconds, double amplitude) {
    std::vector<std::int16_t> out(std::size_t(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            std::int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * double(i) / rate)));
    return out;
}

double Rms(std::span<const std::int16_t> samples) {
    double sum = 0;
    // Leave out the edges, where the filter runs out of input.
    const std::size_t edge = samples.size() / 10;
    for (std::size_t i = edge; i + edge < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    // The divisor is the number of samples the loop visits: of 8000, 800 are left out at each end
    // and 6400 count.
    return std::sqrt(sum / double(samples.size() - 2 * edge));
}

TEST(Resample, SameRateIsACopy) {
    const std::vector<std::int16_t> in = {1, -2, 3};
    EXPECT_EQ(ResamplePcm16(in, 8000, 8000), in);
    EXPECT_TRUE(ResamplePcm16({}, 8000, 16000).empty());
    EXPECT_TRUE(ResamplePcm16(in, 0, 16000).empty());
}

TEST(Resample, UpwardInterpolatesBetweenSamples) {
    const std::vector<std::int16_t> in = {0, 100, -100, 7};
    // Between -100 and 7 lies -46.5, which rounds away from zero to -47. Nothing follows the last
    // sample, so it is repeated.
    EXPECT_EQ(ResamplePcm16(in, 8000, 16000), (std::vector<std::int16_t>{0, 50, 100, 0, -100, -47, 7, 7}));
    EXPECT_EQ(ResamplePcm16(in, 8000, 12000).size(), 6u);
}

TEST(Resample, DownwardKeepsSpeechBandAndRemovesWhatWouldAlias) {
    const auto speech = ResamplePcm16(Tone(1000, 16000, 1.0, 10000), 16000, 8000);
    ASSERT_EQ(speech.size(), 8000u);
    EXPECT_NEAR(Rms(speech), 10000 / std::sqrt(2.0), 150);
    // 6 kHz would fold back to 2 kHz at 8 kHz.
    const auto high = ResamplePcm16(Tone(6000, 16000, 1.0, 10000), 16000, 8000);
    // A full tone would measure about 7071, so less than one hundredth of it may come through.
    EXPECT_LT(Rms(high), 70);
}

TEST(Resample, DownwardFromCdRate) {
    const auto out = ResamplePcm16(Tone(440, 44100, 0.5, 8000), 44100, 8000);
    EXPECT_EQ(out.size(), 4000u);
    EXPECT_NEAR(Rms(out), 8000 / std::sqrt(2.0), 150);
}

}  // namespace
}  // namespace quillora::scorer
