#include "progress/progress_keeper.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/core/engine.hpp"

namespace quillora {

namespace {

// What the learner is told when the store cannot be used at all this time.
constexpr const char* NotKeptNotice = "無法儲存練習紀錄";
constexpr const char* NewerStoreNotice = "練習紀錄來自較新版本的程式，這次的練習不會保存";

}  // namespace

ProgressKeeper& ProgressKeeper::Of(Engine& engine) {
    return engine.Keep<ProgressKeeper>([&engine] {
        Log& log = engine.Log();
        return std::make_unique<ProgressKeeper>(engine.Files().DataDir(),
                                                [&log](std::string_view line) { log.Write(line); });
    });
}

ProgressKeeper::ProgressKeeper(std::filesystem::path dataDir, std::function<void(std::string_view)> log)
    : dataDir_(std::move(dataDir)), log_(std::move(log)), reader_(dataDir_, log_) {
    const bool opened = reader_.Open();
    notice_ = reader_.TakeNotice();
    if (!opened && !notice_) notice_ = reader_.FromNewerVersion() ? NewerStoreNotice : NotKeptNotice;
}

ProgressKeeper::~ProgressKeeper() {
    StopWriter();
    Deliver();
}

void ProgressKeeper::StartWriter() {
    if (writer_.joinable()) return;
    stop_ = false;
    writer_ = std::thread([this] { Run(); });
}

void ProgressKeeper::StopWriter() {
    if (!writer_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
}

void ProgressKeeper::Keep(TakeRecord take) {
    // A store that could not be opened keeps nothing; the learner was told when it was opened.
    if (!reader_.Usable()) return;
    StartWriter();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(take));
    }
    wake_.notify_one();
}

void ProgressKeeper::Flush() {
    if (!writer_.joinable()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void ProgressKeeper::Run() {
    // The writer's own connection, and its own log: lines and notices wait for the frame's
    // thread (Deliver), which owns the log. The store is never used with the mutex held, since
    // its log takes the mutex.
    auto say = [this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
        said_ = true;
    };
    ProgressStore store(dataDir_, say);
    const bool attached = store.Attach();
    bool toldUnattached = false;
    for (;;) {
        TakeRecord take;
        std::int64_t cap = 0;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            idle_.notify_all();
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Stopping, nothing waits.
            if (queue_.empty()) return;
            take = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            cap = audioCap_;
        }
        store.SetAudioCap(cap);
        std::optional<std::string> notice;
        if (attached && store.Add(take)) {
            ++written_;
        } else if (!attached && !toldUnattached) {
            toldUnattached = true;
            notice = NotKeptNotice;
        }
        if (auto said = store.TakeNotice()) notice = std::move(said);
        if (notice) {
            std::lock_guard lock(mutex_);
            writerNotice_ = std::move(notice);
            said_ = true;
        }
    }
}

void ProgressKeeper::Deliver() {
    if (!said_.load()) return;
    std::vector<std::string> lines;
    std::optional<std::string> notice;
    {
        std::lock_guard lock(mutex_);
        lines.swap(lines_);
        notice = std::exchange(writerNotice_, std::nullopt);
        said_ = false;
    }
    if (log_) {
        for (const std::string& line : lines) log_(line);
    }
    // A take that could not be kept is said once for the whole run, whatever follows.
    if (notice && !noticeGiven_) {
        noticeGiven_ = true;
        if (!notice_) notice_ = std::move(notice);
    }
}

std::optional<std::string> ProgressKeeper::TakeNotice() {
    Deliver();
    return std::exchange(notice_, std::nullopt);
}

bool ProgressKeeper::Clear() {
    Flush();
    // The writer's connection goes before the file does.
    StopWriter();
    Deliver();
    const bool cleared = reader_.Clear();
    ++clears_;
    if (auto said = reader_.TakeNotice()) notice_ = std::move(said);
    return cleared;
}

void ProgressKeeper::SetAudioCap(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    audioCap_ = bytes;
}

LocalMoment LocalNow(Engine& engine) {
    LocalMoment m;
    const std::string text = engine.FormatLocalTime("yyyy MM dd HH mm ss");
    std::sscanf(text.c_str(), "%d %d %d %d %d %d", &m.year, &m.month, &m.day, &m.hour, &m.minute, &m.second);
    return m;
}

std::int32_t LocalTodayKey(Engine& engine) { return LocalNow(engine).DayKey(); }

}  // namespace quillora
