/*
 * Makes slowed copies of clips in small slices and keeps them in one list under a byte limit. A
 * request looks for a matching entry or adds one, after making room by dropping older copies. A
 * single task then works through the unfinished entries until none is left, while a waiting caller
 * watches its own entry. Entries are shared, so a caller still gets its result after the list has
 * let the entry go.
 */
#include "playback/slowed_clips.hpp"

#include <algorithm>
#include <cmath>

#include "platform/audio/time_stretch.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

// An entry with work is being made, one with a clip is ready, and one with neither could not be
// made.
struct SlowedClips::Entry {
    std::string key;
    double speed = 1;
    // The shape of the clip it was made from: the same address with other audio is remade.
    int samples = 0;
    int channels = 0;
    int rate = 0;
    std::unique_ptr<TimeStretcher> work;  // while being made
    std::shared_ptr<AudioClip> clip;      // once made (null: it could not be)
    std::uint64_t lastAsked = 0;

    // True for a failed copy too, so a caller waiting on it goes on with a null clip instead of
    // waiting for good.
    bool Made() const { return !work; }
    // Speeds are compared exactly, so callers have to pass the same value each time to find the
    // same copy.
    bool Matches(const std::string& k, const AudioClip& c, double s) const {
        return key == k && speed == s && samples == c.Samples() && channels == c.Channels() &&
               rate == c.Frequency();
    }
    std::size_t Bytes() const {
        return clip ? static_cast<std::size_t>(clip->Samples()) * static_cast<std::size_t>(clip->Channels()) *
                          sizeof(std::int16_t)
                    : 0;
    }
};

// A copy made with its element starts with no clips of its own.
SlowedClips::SlowedClips(const SlowedClips& other)
    : ComponentOf(other),
      Budget(other.Budget),
      OwnLimitBytes(other.OwnLimitBytes),
      BudgetPart(other.BudgetPart),
      FrameWork(other.FrameWork) {}

SlowedClips::~SlowedClips() = default;

std::size_t SlowedClips::LimitBytes() const {
    if (!Budget) return OwnLimitBytes;
    // The smaller limit wins: a budget of 40 MB with a part of 0.5 allows 20 MB, even though the
    // own limit is 32 MB.
    return std::min(OwnLimitBytes,
                    static_cast<std::size_t>(static_cast<double>(Budget->Limit()) * BudgetPart));
}

std::shared_ptr<SlowedClips::Entry> SlowedClips::Find(const std::string& key, const AudioClip& clip,
                                                      double speed) const {
    for (const auto& e : entries_) {
        if (e->Matches(key, clip, speed)) return e;
    }
    return nullptr;
}

std::shared_ptr<AudioClip> SlowedClips::Ready(const std::string& key, const AudioClip& clip,
                                              double speed) const {
    const auto e = Find(key, clip, speed);
    // Null covers three cases: not asked for, still being made, and could not be made.
    return e && e->Made() ? e->clip : nullptr;
}

std::size_t SlowedClips::Pending() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->Made(); }));
}

std::size_t SlowedClips::Held() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->clip != nullptr; }));
}

std::size_t SlowedClips::HeldBytes() const {
    std::size_t bytes = 0;
    for (const auto& e : entries_) bytes += e->Bytes();
    return bytes;
}

bool SlowedClips::MakeRoom(std::size_t bytes) {
    const std::size_t limit = LimitBytes();
    // Checked before anything is dropped, since emptying the whole list would not help a copy
    // larger than the limit.
    if (bytes > limit) return false;
    auto fits = [&] {
        const bool ownShare = HeldBytes() + bytes <= limit;
        const bool inBudget = !Budget || Budget->Used() + bytes <= Budget->Limit();
        return ownShare && inBudget;
    };
    // Each pass drops one entry or gives up, so the loop ends. Copies already dropped stay dropped
    // when it gives up.
    while (!fits()) {
        // The oldest copy that only this cache holds (a source playing it holds it too).
        std::shared_ptr<Entry>* oldest = nullptr;
        for (auto& e : entries_) {
            // Entries without a clip would free nothing, and a copy held elsewhere would keep its
            // memory after leaving the list.
            if (!e->clip || e->clip.use_count() > 1) continue;
            if (oldest == nullptr || e->lastAsked < (*oldest)->lastAsked) oldest = &e;
        }
        if (oldest == nullptr) return false;
        // The pointer into the vector becomes an index here; it is good because nothing has
        // changed the list since the search.
        entries_.erase(entries_.begin() + (oldest - entries_.data()));
    }
    return true;
}

std::shared_ptr<SlowedClips::Entry> SlowedClips::Begin(const std::string& key,
                                                       const std::shared_ptr<AudioClip>& clip, double speed) {
    if (auto e = Find(key, *clip, speed)) {
        e->lastAsked = ++asked_;
        // One that could not be made before may fit now.
        if (e->Made() && !e->clip) {
            // Leaves the list so that a fresh entry can take its place below. Anyone holding the
            // old entry keeps its null result.
            entries_.erase(std::find(entries_.begin(), entries_.end(), e));
        } else {
            return e;
        }
    }
    auto e = std::make_shared<Entry>();
    e->key = key;
    e->speed = speed;
    e->samples = clip->Samples();
    e->channels = clip->Channels();
    e->rate = clip->Frequency();
    e->lastAsked = ++asked_;
    // What the copy will take: the clip's frames, longer by the speed, as 16-bit values.
    const auto bytes = static_cast<std::size_t>(std::ceil(clip->Samples() / speed)) *
                       static_cast<std::size_t>(clip->Channels()) * sizeof(std::int16_t);
    // At 0.75 a mono clip of 48000 samples needs 64000, so room is made for 128000 bytes.
    if (!MakeRoom(bytes)) {
        TheEngine().Log().Write("model speed", "the slowed " + key + " does not fit in the clips' memory");
        // Kept without work, the entry counts as made and answers null at once. The next request
        // for it drops it and tries again.
        entries_.push_back(e);
        return e;
    }
    e->work = std::make_unique<TimeStretcher>(clip, speed, Budget);
    entries_.push_back(e);
    // One task serves the whole list, and an entry added while it runs is picked up by a later
    // Work. The flag is set before the start so the task's own clearing of it comes last.
    if (!driving_) {
        driving_ = true;
        StartTask(Drive());
    }
    return e;
}

bool SlowedClips::Work() {
    const auto until = std::chrono::steady_clock::now() + FrameWork;
    bool first = true;
    for (const auto& e : entries_) {
        if (e->Made()) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
        // Every frame moves the work on, by a block at least.
        if (left.count() <= 0 && !first) return false;
        first = false;
        // An unfinished copy ends this frame's work, so copies are completed one after another in
        // list order. The time left may be below zero on the first one and is raised to zero.
        if (!e->work->StretchSlice(std::max(left, std::chrono::microseconds(0)))) return false;
        e->clip = e->work->TakeClip();
        if (!e->clip)
            TheEngine().Log().Write("model speed",
                                    "the slowed " + e->key + " was not made: " + e->work->Error());
        // Dropping the work is what marks the entry made, so it comes after the clip is taken and
        // the error read.
        e->work.reset();
    }
    return true;
}

Task<> SlowedClips::Drive() {
    // The work is done where the task looks whether it is over: once a frame, in the tasks' step.
    Completion done{[this] { return Work(); }};
    co_await done;
    driving_ = false;
}

void SlowedClips::Prepare(const std::string& key, const std::shared_ptr<AudioClip>& clip, double speed) {
    if (clip && speed < 1) Begin(key, clip, speed);
}

// The key and clip are taken by value because the coroutine may still be waiting after the
// caller's own are gone.
Task<std::shared_ptr<AudioClip>> SlowedClips::At(std::string key, std::shared_ptr<AudioClip> clip,
                                                 double speed) {
    if (!clip || speed >= 1) co_return clip;
    const std::shared_ptr<Entry> e = Begin(key, clip, speed);
    // The entry is captured itself, not looked up again, so its removal from the list does not
    // disturb the wait.
    Completion made{[e] { return e->Made(); }};
    co_await made;
    co_return e->clip;
}

}  // namespace quillora
