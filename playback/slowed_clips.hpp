#pragma once

// The model audio slowed with its pitch kept, for a speed below 1×: made once per clip and
// speed, a slice a frame (FrameTime of work for all of them together, so no frame waits for
// one), and held within a share of the screen's clip budget: when a new one would not fit, the
// slowed clips nobody plays give way, the least recently asked for first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class TimeStretcher;

class SlowedClips : public ComponentOf<SlowedClips> {
public:
    static constexpr std::string_view ComponentName = "SlowedClips";
    // Work a frame gives to slowing, all clips together: with a frame's other work it stays
    // well inside the 8 ms a frame may take while a clip is slowed.
    static constexpr std::chrono::microseconds FrameTime{3000};

    // The budget the screen's clips share (none: the slowed clips count only against their own
    // limit), and the part of it the slowed clips may hold together.
    std::shared_ptr<ClipBudget> Budget;
    std::size_t OwnLimitBytes = std::size_t{32} << 20;
    double BudgetPart = 0.5;
    // The frame's time for the work (a test gives none: a frame then does one block of it).
    std::chrono::microseconds FrameWork = FrameTime;

    SlowedClips() = default;
    SlowedClips(const SlowedClips& other);
    ~SlowedClips() override;

    // `clip` played at `speed`: the clip itself at 1, else its slowed copy, made now if it is
    // not there. `key` names the audio (its address), so a clip downloaded anew is found again.
    // Null when no copy could be made (it does not fit, or the clip has no sound): the caller
    // plays the clip as it is.
    Task<std::shared_ptr<AudioClip>> At(std::string key, std::shared_ptr<AudioClip> clip, double speed);
    // Starts making it without waiting for it (the next row of a run).
    void Prepare(const std::string& key, const std::shared_ptr<AudioClip>& clip, double speed);
    // The slowed copy if it is made already.
    std::shared_ptr<AudioClip> Ready(const std::string& key, const AudioClip& clip, double speed) const;

    // Copies being made, copies held, and the bytes these take.
    std::size_t Pending() const;
    std::size_t Held() const;
    std::size_t HeldBytes() const;

private:
    struct Entry;
    std::shared_ptr<Entry> Find(const std::string& key, const AudioClip& clip, double speed) const;
    std::shared_ptr<Entry> Begin(const std::string& key, const std::shared_ptr<AudioClip>& clip,
                                 double speed);
    // Lets go of copies nobody plays, oldest first, until `bytes` more fit; false when they do not.
    bool MakeRoom(std::size_t bytes);
    std::size_t LimitBytes() const;
    // The frame's work; true once nothing is left to make.
    bool Work();
    Task<> Drive();

    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t asked_ = 0;
    bool driving_ = false;
};

}  // namespace quillora
