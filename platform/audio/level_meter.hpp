#pragma once

// How loud the microphone hears the learner, while a take is recorded: the level of the last
// 100 ms, its peak held for a second, whether the input clips (samples at full scale), and
// whether it has stayed too quiet for a score to mean anything. It only reads the capture;
// what is recorded and sent is untouched.

#include <span>
#include <vector>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

class LevelMeter {
public:
    static constexpr double WindowSeconds = 0.1;
    static constexpr double PeakHoldSeconds = 1.0;
    // Clipping shows this long after the last sample at full scale.
    static constexpr double ClipHoldSeconds = 1.0;
    // Below this level (the window's RMS, dB of full scale) the take is quiet; this long quiet
    // in a row, too quiet. Speech close to a phone's microphone reads about -30 to -15 dBFS,
    // a quiet room about -60.
    static constexpr float QuietDbfs = -45;
    static constexpr double QuietSeconds = 1.5;
    // The bar spans this many dB below full scale.
    static constexpr float FloorDbfs = -60;
    // A 16-bit sample at either end of its range.
    static constexpr float FullScale = 32767.0f / 32768.0f;

    // A new take begins at clock time `now`.
    void Reset(double now);
    // The capture has been written up to frame `position` (per channel) at clock time `now`:
    // reads the newest window, and every sample since the last update for clipping.
    void Update(const AudioClip& capture, int position, double now);
    // The same from samples at hand (mono or interleaved alike): `window` the newest 100 ms,
    // `fresh` the samples that arrived since the last update.
    void Update(std::span<const float> window, std::span<const float> fresh, double now);

    // 0 (silence or below FloorDbfs) to 1 (full scale), on a dB scale.
    float Level() const { return level_; }
    float Peak() const { return peak_; }
    bool Clipping() const { return clipping_; }
    bool TooQuiet() const { return tooQuiet_; }
    float LevelDbfs() const { return dbfs_; }

    // Where a level in dBFS sits on the bar.
    static float BarFraction(float dbfs);

private:
    float level_ = 0;
    float peak_ = 0;
    double peakAt_ = 0;
    float dbfs_ = FloorDbfs;
    bool clipping_ = false;
    double clippedAt_ = -1e9;
    bool tooQuiet_ = false;
    double loudAt_ = 0;
    int lastPosition_ = 0;
    std::vector<float> window_;
    std::vector<float> fresh_;
};

}  // namespace quillora
