#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "progress/progress_store.hpp"

namespace quillora {

class Engine;

// The learner's progress store of a running app, one for the engine's whole life (scenes come
// and go): opened once, read on the frame's thread, written by a thread of its own, so that
// copying a take's recording and committing its row (and now and then a checkpoint that waits
// for the disk) never holds a frame. Takes are written in the order they were given; reads see
// a take once it is written, a moment after it was given.
class ProgressKeeper {
public:
    // The engine's keeper, over the store in the engine's data directory, opened when first
    // asked for.
    static ProgressKeeper& Of(Engine& engine);

    ProgressKeeper(std::filesystem::path dataDir, std::function<void(std::string_view)> log);
    // Writes what is still waiting, then stops the writer.
    ~ProgressKeeper();
    ProgressKeeper(const ProgressKeeper&) = delete;
    ProgressKeeper& operator=(const ProgressKeeper&) = delete;

    // For reading, on the frame's thread.
    const ProgressStore& Store() const { return reader_; }
    bool Usable() const { return reader_.Usable(); }

    // Hands a take to the writer and returns at once. A take that cannot be written costs only
    // itself: the learner is told once (TakeNotice), practice goes on.
    void Keep(TakeRecord take);
    // Waits until every take given so far is written (or failed).
    void Flush();
    // Deletes every take and recording (after the takes still waiting were written) and starts an
    // empty store; Clears() counts it, so what shows stored takes can read them again.
    bool Clear();
    std::uint64_t Clears() const { return clears_; }
    // Takes written since the keeper was made (those that failed not counted).
    std::uint64_t Written() const { return written_.load(); }

    // The one message for the learner about the store, once, when there is one: a damaged store
    // set aside, a store this version cannot use, a take that could not be kept. Also passes the
    // writer's log lines on to the log (the log is the frame thread's).
    std::optional<std::string> TakeNotice();

    // The total the kept recordings may reach (tests and benchmarks set less).
    void SetAudioCap(std::int64_t bytes);

private:
    void StartWriter();
    void StopWriter();
    void Run();
    // Moves what the writer has said to the frame's thread.
    void Deliver();

    std::filesystem::path dataDir_;
    std::function<void(std::string_view)> log_;
    ProgressStore reader_;
    std::optional<std::string> notice_;
    bool noticeGiven_ = false;
    std::uint64_t clears_ = 0;
    std::int64_t audioCap_ = ProgressStore::KeptAudioBytes;

    // Shared with the writer, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<TakeRecord> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::vector<std::string> lines_;
    std::optional<std::string> writerNotice_;
    std::atomic<bool> said_{false};
    std::atomic<std::uint64_t> written_{0};
    std::thread writer_;
};

// The device's local time now, as the learner's calendar shows it (the engine's clock, which
// tests may fix).
LocalMoment LocalNow(Engine& engine);
// Today's date key on the device.
std::int32_t LocalTodayKey(Engine& engine);

}  // namespace quillora
