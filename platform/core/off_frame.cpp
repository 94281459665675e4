#include "platform/core/off_frame.hpp"

namespace quillora {

FrameWorker::~FrameWorker() {
    {
        std::lock_guard lock(mutex_);
        pending_ -= jobs_.size();
        jobs_.clear();
    }
    if (thread_.joinable()) thread_.join();
}

void FrameWorker::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ++pending_;
    if (running_) return;
    // The last thread found nothing more to do and has ended (or is ending) without the lock.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

std::size_t FrameWorker::Pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void FrameWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                running_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        // The job's captures (a reply, a parsed record nobody waits for) go here, off the frame.
        job = nullptr;
        std::lock_guard lock(mutex_);
        --pending_;
    }
}

}  // namespace quillora
