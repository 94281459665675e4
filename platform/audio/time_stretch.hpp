#pragma once

// A clip played slower without its pitch going down: the model sentence at 0.75× or 0.5×
// sounds like the same voice speaking slowly, not like a tape run slow. Made once per clip and
// speed, a slice at a time so no frame waits for it (as MP3 decoding does).

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

class TimeStretcher {
public:
    // The speeds the app offers go down to half; faster than the original is not asked for.
    static constexpr double SlowestSpeed = 0.25;
    // Work of one slice: frames are fed in blocks of this many until the slice's time is used.
    static constexpr int BlockFrames = 2048;

    // `speed` below 1 makes the clip longer (0.75: 4/3 as long). The result is held as 16-bit
    // samples taken from `budget` (null: none); one that does not fit is refused.
    TimeStretcher(std::shared_ptr<const AudioClip> clip, double speed,
                  std::shared_ptr<ClipBudget> budget = nullptr);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // Stretches until `budget` of time is used or the clip is done; true once done.
    bool StretchSlice(std::chrono::microseconds budget);
    void StretchAll();

    bool Done() const { return done_; }
    // The stretched clip once done (null when refused); given away once.
    std::shared_ptr<AudioClip> TakeClip();
    const std::string& Error() const { return error_; }

    // Stretchers that exist and are not finished (work still in flight, for "until idle").
    static std::size_t Pending();

private:
    struct State;
    void Finish();
    std::unique_ptr<State> state_;
    bool done_ = false;
    std::string error_;
    std::shared_ptr<AudioClip> result_;
};

// The whole clip at once.
std::shared_ptr<AudioClip> StretchClip(std::shared_ptr<const AudioClip> clip, double speed);

}  // namespace quillora
