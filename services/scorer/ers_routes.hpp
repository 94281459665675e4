#pragma once

// What the reference backend needs to offer scoring: create the service once at start-up,
// then mount its routes on the server.
//
//   POST /api/ERS?stext=...      the WAV as the body -> {"Id","AudioUrl","ImageUrl","Score","WordScores"}
//        ...&detail=phones       ... and "WordDetails": [{"Word","Start","End","Phones":[{"Phone","Score"}]}]
//   GET  /api/ERS/media/<file>   a kept recording (WAV) or result picture (PNG)

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/scorer/ers_service.hpp"

namespace quillora::scorer {

// The app sends no token to the scorer, so what one client can make it do is bounded instead.
struct ErsRouteLimits {
    // The longest recording taken: what the app records for one sentence, with room to spare.
    double maxSeconds = 60.0;
    // The body, counted as it arrives (a chunked one too).
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    // Scorings being scored or waiting for a decoder, all clients together; 0: twice the cores.
    std::size_t maxQueued = 0;
    // Of those, at most this many from one client address (a follow-read run has one or two
    // under way; several learners may share one address).
    std::size_t maxPerClient = 8;
    // What a refused client is told to wait before it tries again.
    int retryAfterSeconds = 2;
    // Who a request comes from, for `maxPerClient`; empty: the connection's peer address.
    std::function<std::string(const httplib::Request&)> clientOf;
    // When set, a scoring is taken only when this says yes to its request (from its headers,
    // before any body is read); others are answered 401 unread.
    std::function<bool(const httplib::Request&)> authorize;
    // Told of each scoring answered (its status, and seconds from admission to the reply).
    std::function<void(int status, double seconds)> onScored;
};

// The scorings admitted now, all together and per client address.
class ScoringAdmission {
public:
    ScoringAdmission(std::size_t total, std::size_t perClient) : total_(total), perClient_(perClient) {}
    bool Enter(const std::string& client);
    void Leave(const std::string& client);
    std::size_t InFlight() const;
    std::size_t Capacity() const { return total_; }

private:
    mutable std::mutex mutex_;
    const std::size_t total_;
    const std::size_t perClient_;
    std::size_t inFlight_ = 0;
    std::unordered_map<std::string, std::size_t> clients_;
};

// The most words a sentence may have for a recording of s seconds: 6 a second (fast speech is
// about 4.5) and 10 more, so that a short take of a short sentence always passes.
inline constexpr double kMostWordsPerSecond = 6.0;
inline constexpr double kWordsBeyondTheRate = 10.0;

// Why a scoring request is refused before it is scored (a 400), or none: the sentence is there
// and has words, no more than the recording's length allows, and the body is a WAV recording
// of at most `maxSeconds`.
std::optional<std::string> ErsRequestProblem(const std::string* sentence, std::string_view body,
                                             double maxSeconds);

// `service` must outlive the server's use of the routes. The admission returned tells how
// full the queue is (for a readiness probe and metrics).
std::shared_ptr<const ScoringAdmission> MountErsRoutes(httplib::Server& server, ErsService& service,
                                                       ErsRouteLimits limits = {});

}  // namespace quillora::scorer
