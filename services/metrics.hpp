#pragma once
// What a process has served, for /metrics in the Prometheus text format (version 0.0.4):
// requests by route and status, their latency, and gauges read when scraped (the database
// pool, the scorer's queue, open connections). Counting a request is a few relaxed atomic
// additions: no lock on the request path.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::services {

// Seconds, cumulative buckets as Prometheus reads them.
class Histogram {
public:
    static constexpr std::array<double, 14> kBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                    0.1,    0.25,  0.5,    1,     2.5,  5,     10};
    void Observe(double seconds);
    // `name{labels,le="…"}` lines, then _sum and _count.
    void Render(std::string& out, std::string_view name, std::string_view labels) const;
    std::uint64_t Count() const { return count_.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets_{};  // not cumulative
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sumMicros_{0};
};

class Metrics {
public:
    // The routes requests are counted under: a fixed set, so no client can grow the output.
    static constexpr std::array<std::string_view, 14> kRoutes{
        "lesson", "lesson_module", "record_post", "records_list", "lesson_service_other",
        "daily",  "media",         "scorer",      "scorer_media", "livez",
        "readyz", "metrics",       "site",        "other"};
    static std::size_t RouteOf(std::string_view method, std::string_view path);

    void CountRequest(std::size_t route, int status, double seconds);
    void CountScoring(int status, double seconds);

    // A gauge (or counter, `counter` true) whose value is read at each scrape.
    void AddGauge(std::string name, std::string help, std::function<double()> read, bool counter = false);

    std::string Render() const;

private:
    // Statuses counted one by one; the rest fall under their class ("2xx", "4xx", …).
    static constexpr std::array<int, 17> kStatuses{200, 204, 206, 301, 304, 400, 401, 403, 404,
                                                   405, 409, 413, 415, 416, 431, 500, 503};
    static constexpr std::size_t kOtherStatuses = 5;  // 1xx … 5xx
    static constexpr std::size_t kStatusSlots = kStatuses.size() + kOtherStatuses;
    static std::size_t StatusSlot(int status);
    static std::string StatusLabel(std::size_t slot);

    struct Route {
        std::array<std::atomic<std::uint64_t>, kStatusSlots> statuses{};
        Histogram latency;
    };
    std::array<Route, kRoutes.size()> routes_{};
    std::array<std::atomic<std::uint64_t>, kStatusSlots> scoringStatuses_{};
    Histogram scoring_;

    struct Gauge {
        std::string name;
        std::string help;
        std::function<double()> read;
        bool counter = false;
    };
    mutable std::mutex gaugesMutex_;
    std::vector<Gauge> gauges_;
};

// A log that never makes a request wait on the disk: lines go into a buffer and a thread of
// its own writes them out every 200 ms (or sooner when much has piled up), and at the end.
class BufferedLog {
public:
    explicit BufferedLog(int fd);
    ~BufferedLog();
    BufferedLog(const BufferedLog&) = delete;
    BufferedLog& operator=(const BufferedLog&) = delete;

    // `line` with a time stamp and a line end.
    void Write(std::string_view line);
    // Everything written so far is out when this returns.
    void Flush();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillora::services
