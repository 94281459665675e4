/*
 * Counts requests and scorings in atomic counters, renders them as text for a scrape, and runs a
 * log with its own writer thread. RouteOf and StatusSlot turn a path and a status into fixed array
 * positions, which CountRequest bumps and Metrics::Render later walks to print the labels. Gauges
 * sit apart in a list behind a mutex, and their values are fetched during the render. The log
 * shares one State between callers and the writer: Write appends under its mutex, the writer swaps
 * the text out and writes it unlocked, and two line numbers tell Flush when its lines have been
 * handled.
 */
#include "services/metrics.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "services/time_text.hpp"

namespace quillora::services {
namespace {

// Relaxed order is enough because each counter stands alone and no other data is published through
// it. A scrape may therefore see one counter of an event before another.
constexpr auto kRelaxed = std::memory_order_relaxed;

void Number(std::string& out, double value) {
    char text[40];
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    // Whole numbers are printed in full, since nine digits would round a large count: 12345678901
    // would come out as 1.23456789e+10. Below 1e15 a double still holds every integer exactly.
    // Fractions such as the bound 0.0005 take the other branch.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        std::snprintf(text, sizeof text, "%.9g", value);
    }
    out += text;
}

void Header(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void Histogram::Observe(double seconds) {
    // Finds the first bound not below the value, so a value equal to a bound belongs to that
    // bound. 0.03 s goes into the 0.05 bucket; 12 s is past the last bound and shows only in
    // count_, which Render prints as +Inf.
    const auto at = std::lower_bound(kBounds.begin(), kBounds.end(), seconds);
    if (at != kBounds.end()) buckets_[static_cast<std::size_t>(at - kBounds.begin())].fetch_add(1, kRelaxed);
    count_.fetch_add(1, kRelaxed);
    sumMicros_.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e6), kRelaxed);
}

void Histogram::Render(std::string& out, std::string_view name, std::string_view labels) const {
    std::uint64_t cumulative = 0;
    std::string prefix(labels);
    if (!labels.empty()) prefix += ',';
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
        // Buckets are stored singly and summed here: stored counts 2, 0, 3 are printed as 2, 2, 5.
        cumulative += buckets_[i].load(kRelaxed);
        out.append(name).append("_bucket{").append(prefix).append("le=\"");
        Number(out, kBounds[i]);
        out.append("\"} ");
        Number(out, static_cast<double>(cumulative));
        out += '\n';
    }
    // The count is read last: +Inf is never below a finite bucket read before it.
    const std::uint64_t count = std::max(cumulative, count_.load(kRelaxed));
    out.append(name).append("_bucket{").append(prefix).append("le=\"+Inf\"} ");
    Number(out, static_cast<double>(count));
    out += '\n';
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in "{" + text.
    std::string braces;
    if (!labels.empty()) braces.append("{").append(labels).append("}");
    out.append(name).append("_sum").append(braces).append(" ");
    Number(out, static_cast<double>(sumMicros_.load(kRelaxed)) / 1e6);
    out += '\n';
    out.append(name).append("_count").append(braces).append(" ");
    Number(out, static_cast<double>(count));
    out += '\n';
}

// Sorts a path by its prefix, so the order of the tests matters: "/api/ERS/media/" also begins
// with "/api/ERS" and has to be tried first. Under the service prefix, "LessonModule/7/ERS" is
// record_post and "LessonModule/7" is lesson_module. A name passed to index must stand in kRoutes,
// otherwise the result is one past the end.
std::size_t Metrics::RouteOf(std::string_view method, std::string_view path) {
    const auto index = [](std::string_view name) {
        return static_cast<std::size_t>(std::find(kRoutes.begin(), kRoutes.end(), name) - kRoutes.begin());
    };
    constexpr std::string_view kService = "/SarvettoAPI/api/";
    if (StartsWith(path, kService)) {
        const auto rest = path.substr(kService.size());
        if (StartsWith(rest, "LessonModule/")) {
            return index(rest.size() >= 4 && rest.substr(rest.size() - 4) == "/ERS" ? "record_post"
                                                                                    : "lesson_module");
        }
        if (StartsWith(rest, "Lesson/")) return index("lesson");
        if (StartsWith(rest, "Learner/Records")) return index("records_list");
        return index("lesson_service_other");
    }
    if (StartsWith(path, "/api/ERS/media/")) return index("scorer_media");
    if (StartsWith(path, "/api/ERS")) return index("scorer");
    if (StartsWith(path, "/dailysentence/")) return index("daily");
    if (StartsWith(path, "/media/")) return index("media");
    if (path == "/livez") return index("livez");
    if (path == "/readyz" || path == "/healthz") return index("readyz");
    if (path == "/metrics") return index("metrics");
    if (path == "/index.asp" || path == "/") return index("site");
    (void)method;
    return index("other");
}

// Listed statuses have their own slots, followed by five class slots. 404 is at position 8; 502 is
// not listed, so it gets 17 + 4 = 21, which StatusLabel turns back into "5xx". The clamp keeps odd
// values inside the array: 0 counts as 1xx and 700 as 5xx.
std::size_t Metrics::StatusSlot(int status) {
    const auto at = std::find(kStatuses.begin(), kStatuses.end(), status);
    if (at != kStatuses.end()) return static_cast<std::size_t>(at - kStatuses.begin());
    const int group = std::clamp(status / 100, 1, 5);
    return kStatuses.size() + static_cast<std::size_t>(group - 1);
}

std::string Metrics::StatusLabel(std::size_t slot) {
    if (slot < kStatuses.size()) return std::to_string(kStatuses[slot]);
    return std::to_string(slot - kStatuses.size() + 1) + "xx";
}

void Metrics::CountRequest(std::size_t route, int status, double seconds) {
    // An index out of range is counted under the last route, "other", which must stay last in
    // kRoutes for this to hold.
    if (route >= routes_.size()) route = routes_.size() - 1;
    routes_[route].statuses[StatusSlot(status)].fetch_add(1, kRelaxed);
    routes_[route].latency.Observe(seconds);
}

void Metrics::CountScoring(int status, double seconds) {
    scoringStatuses_[StatusSlot(status)].fetch_add(1, kRelaxed);
    scoring_.Observe(seconds);
}

void Metrics::AddGauge(std::string name, std::string help, std::function<double()> read, bool counter) {
    std::lock_guard lock(gaugesMutex_);
    gauges_.push_back({std::move(name), std::move(help), std::move(read), counter});
}

std::string Metrics::Render() const {
    std::string out;
    out.reserve(32 << 10);
    Header(out, "quillora_http_requests_total", "Requests answered, by route and status.", "counter");
    for (std::size_t r = 0; r < routes_.size(); ++r) {
        for (std::size_t s = 0; s < kStatusSlots; ++s) {
            const auto n = routes_[r].statuses[s].load(kRelaxed);
            // Combinations that never occurred are left out, which keeps the output short. The
            // scoring histogram below is printed even when empty.
            if (n == 0) continue;
            out.append("quillora_http_requests_total{route=\"").append(kRoutes[r]).append("\",status=\"");
            out.append(StatusLabel(s)).append("\"} ");
            Number(out, static_cast<double>(n));
            out += '\n';
        }
    }
    Header(out, "quillora_http_request_duration_seconds",
           "Time from the request's head to its reply being handed to the connection, by route.",
           "histogram");
    for (std::size_t r = 0; r < routes_.size(); ++r) {
        if (routes_[r].latency.Count() == 0) continue;
        routes_[r].latency.Render(out, "quillora_http_request_duration_seconds",
                                  "route=\"" + std::string(kRoutes[r]) + "\"");
    }
    Header(out, "quillora_scorings_total", "Scorings answered by the scorer, by status.", "counter");
    for (std::size_t s = 0; s < kStatusSlots; ++s) {
        const auto n = scoringStatuses_[s].load(kRelaxed);
        if (n == 0) continue;
        out.append("quillora_scorings_total{status=\"").append(StatusLabel(s)).append("\"} ");
        Number(out, static_cast<double>(n));
        out += '\n';
    }
    Header(out, "quillora_scoring_duration_seconds", "Time a scoring took, its wait for a decoder included.",
           "histogram");
    scoring_.Render(out, "quillora_scoring_duration_seconds", "");
    // Held while the read functions run, so a read must not call AddGauge or Render on this
    // object, and a slow one holds up both.
    std::lock_guard lock(gaugesMutex_);
    for (const auto& gauge : gauges_) {
        Header(out, gauge.name, gauge.help, gauge.counter ? "counter" : "gauge");
        out.append(gauge.name).append(" ");
        Number(out, gauge.read());
        out += '\n';
    }
    return out;
}

// ---- the log

struct BufferedLog::State {
    // Set before the writer starts and not changed after, so it is read without the mutex. The log
    // does not close it; that stays with the caller.
    int fd;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    std::string pending;
    std::uint64_t queued = 0;   // lines handed in
    std::uint64_t flushed = 0;  // lines out
    bool stopping = false;
    bool flushNow = false;
    std::thread writer;
};

namespace {

// Both the writer's wait condition and Write test this size. They have to agree, or a woken writer
// would find nothing to do and go back to waiting.
constexpr std::size_t kFlushAt = 64u << 10;

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted call wrote nothing and is tried again; a short write moves done forward
        // and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a log that cannot be written is not worth stopping the service for
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

BufferedLog::BufferedLog(int fd) : state_(std::make_shared<State>()) {
    state_->fd = fd;
    state_->writer = std::thread([s = state_] {
        std::string out;
        std::unique_lock lock(s->mutex);
        for (;;) {
            s->wake.wait_for(lock, std::chrono::milliseconds(200),
                             [&] { return s->stopping || s->flushNow || s->pending.size() >= kFlushAt; });
            s->flushNow = false;
            // Swapping empties the buffer without copying and hands back the cleared string with
            // its storage. queued is read under the same lock, so upTo covers exactly the lines
            // just taken.
            out.swap(s->pending);
            const std::uint64_t upTo = s->queued;
            const bool last = s->stopping;
            // The mutex is free during the write, so callers of Write can go on appending while
            // the disk is slow.
            lock.unlock();
            if (!out.empty()) WriteAll(s->fd, out);
            out.clear();
            lock.lock();
            s->flushed = upTo;
            s->written.notify_all();
            // last was taken before the write, so a stop that arrives during it leads to one more
            // round, and lines added meanwhile are still written.
            if (last && s->pending.empty()) return;
        }
    });
}

BufferedLog::~BufferedLog() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    // Waits for the writer's last round. Without the join, destroying a joinable thread would end
    // the process.
    state_->writer.join();
}

void BufferedLog::Write(std::string_view line) {
    // The line is built before the lock is taken, so the mutex is held only for the append.
    std::string stamped;
    stamped.reserve(line.size() + 32);
    AppendUtcTimestamp(stamped, std::chrono::system_clock::now());
    stamped += ' ';
    stamped += line;
    stamped += '\n';
    bool wake = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->pending += stamped;
        ++state_->queued;
        wake = state_->pending.size() >= kFlushAt;
    }
    if (wake) state_->wake.notify_one();
}

void BufferedLog::Flush() {
    std::unique_lock lock(state_->mutex);
    // Waits only for lines queued up to now. With 7 queued while the writer is busy with the first
    // 5, the notice at 5 is not enough; flushNow is still set, so the next round starts at once
    // and reaches 7.
    const std::uint64_t upTo = state_->queued;
    state_->flushNow = true;
    state_->wake.notify_one();
    state_->written.wait(lock, [&] { return state_->flushed >= upTo || state_->stopping; });
}

}  // namespace quillora::services
