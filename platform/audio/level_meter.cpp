/*
 * Turns the newest stretch of a capture into a bar level, a held peak and warnings for clipping
 * and for lasting quiet. The first Update picks the samples out of the clip and passes them to the
 * second, which does the measuring. Holds and timeouts compare stored times with `now`, so Reset
 * and Update must be given the same clock.
 */
#include "platform/audio/level_meter.hpp"

#include <algorithm>
#include <cmath>

namespace quillora {

float LevelMeter::BarFraction(float dbfs) { return std::clamp((dbfs - FloorDbfs) / -FloorDbfs, 0.0f, 1.0f); }

void LevelMeter::Reset(double now) {
    *this = LevelMeter{};
    // Without these two, a take begun late on the clock would count as quiet since time zero and
    // warn at its first quiet update.
    peakAt_ = now;
    loudAt_ = now;
}

void LevelMeter::Update(const AudioClip& capture, int position, double now) {
    const int channels = std::max(1, capture.Channels());
    const int windowFrames = std::max(1, static_cast<int>(capture.Frequency() * WindowSeconds));
    position = std::clamp(position, 0, capture.Samples());
    // At 16000 Hz the window is 1600 frames: position 8000 reads from 6400, while position 500
    // reads just the 500 frames there are.
    const int start = std::max(0, position - windowFrames);
    window_.resize(static_cast<std::size_t>((position - start) * channels));
    if (!window_.empty()) capture.GetData(window_, start);
    // Only what arrived since the last update is searched for clipping; a position that went
    // back (a new take in the same clip) starts over.
    if (position < lastPosition_) lastPosition_ = 0;
    // With the window at 6400 to 8000 and the last update at 7000, the fresh part is its final
    // 1000 frames.
    const int freshStart = std::max(lastPosition_, start);
    const std::size_t freshOffset = static_cast<std::size_t>((freshStart - start) * channels);
    std::span<const float> fresh(window_.data() + freshOffset, window_.size() - freshOffset);
    // Samples older than the window are searched too when updates are far apart.
    if (lastPosition_ < start) {
        fresh_.resize(static_cast<std::size_t>((position - lastPosition_) * channels));
        capture.GetData(fresh_, lastPosition_);
        fresh = fresh_;
    }
    lastPosition_ = position;
    Update(window_, fresh, now);
}

void LevelMeter::Update(std::span<const float> window, std::span<const float> fresh, double now) {
    double sum = 0;
    for (const float v : window) sum += static_cast<double>(v) * v;
    const double rms = window.empty() ? 0 : std::sqrt(sum / static_cast<double>(window.size()));
    // Silence is handled apart because the logarithm of zero is minus infinity. An RMS of 0.1
    // gives -20 dBFS, which is two thirds of the bar.
    dbfs_ = rms > 0 ? std::max(FloorDbfs, static_cast<float>(20 * std::log10(rms))) : FloorDbfs;
    level_ = BarFraction(dbfs_);
    // A level equal to the peak renews the hold; once the hold runs out, the peak drops straight
    // to the current level.
    if (level_ >= peak_ || now - peakAt_ >= PeakHoldSeconds) {
        peak_ = level_;
        peakAt_ = now;
    }
    if (std::any_of(fresh.begin(), fresh.end(), [](float v) { return std::fabs(v) >= FullScale; }))
        clippedAt_ = now;
    clipping_ = now - clippedAt_ < ClipHoldSeconds;
    if (dbfs_ >= QuietDbfs) loudAt_ = now;
    // The small allowance lets a sum of frame times that rounds to just under the limit still
    // count as reaching it.
    tooQuiet_ = now - loudAt_ >= QuietSeconds - 1e-6;
}

}  // namespace quillora
