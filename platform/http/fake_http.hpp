#pragma once

// HttpClient for tests: canned replies by address, every request recorded, and replies held
// back for a number of Poll() calls so a test can act while a download is "on the way".
//
// Replies are held to the request's cap (ReplyCaps::Default when it states none), as the real
// client holds them.
//
// Timing: a reply with delay N is delivered by the Nth Poll() after Send (the engine polls
// once a frame, so N frames); N = 0 completes inside Send. The default delay is 1, like a real
// transfer that finishes by the next frame.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.hpp"

namespace quillora {

struct FakeReply {
    long status = 200;
    std::vector<std::uint8_t> body;
    std::string error;              // a transport error; set, it wins over the status
    std::optional<int> delayPolls;  // none: the client's default delay
};

class FakeHttp final : public HttpClient {
public:
    FakeHttp() = default;
    FakeHttp(const FakeHttp&) = delete;
    FakeHttp& operator=(const FakeHttp&) = delete;
    ~FakeHttp() override;

    struct Recorded {
        std::string method;
        std::string url;
        HttpHeaders headers;
        std::optional<std::vector<std::uint8_t>> body;
        // The request's own deadline; none: the client's default.
        std::optional<std::chrono::milliseconds> deadline = std::nullopt;
        // The reply's cap the request stated; none: ReplyCaps::Default, which holds then.
        std::optional<std::size_t> maxResponseBytes = std::nullopt;

        std::string BodyText() const;
        // The value of the first header of that name (exact spelling), if any.
        std::optional<std::string> Header(std::string_view name) const;
    };

    // Canned replies stay in place for every later request to the same address; a new one
    // for the same address replaces the old.
    void ReplyText(std::string url, std::string_view text, long status = 200);
    void ReplyBytes(std::string url, std::vector<std::uint8_t> bytes, long status = 200);
    void ReplyError(std::string url, std::string error);
    void Reply(std::string url, FakeReply reply);
    // Replies computed per request, asked before the canned ones; return none to pass.
    void SetHandler(std::function<std::optional<FakeReply>(const HttpRequestSpec&)> handler);

    void SetDefaultDelay(int polls) { defaultDelay_ = polls < 0 ? 0 : polls; }
    // "file:///" addresses without a canned reply read the real file (on by default): the
    // app reads its own recordings back this way and tests want the real bytes.
    void SetServeLocalFiles(bool on) { serveLocalFiles_ = on; }

    const std::vector<Recorded>& Requests() const { return requests_; }
    std::vector<Recorded> RequestsTo(std::string_view url) const;
    // Requests that went to the network: all but the app's reads of its own files (the
    // first-use marker, recordings).
    std::vector<Recorded> RemoteRequests() const;
    void ClearRequests() { requests_.clear(); }
    std::size_t Polls() const { return polls_; }

    std::shared_ptr<HttpRequest> Send(HttpRequestSpec spec) override;
    void Poll() override;
    std::size_t InFlight() const override { return pending_.size(); }
    // Requests given up before their reply came (their task was cancelled or destroyed).
    std::size_t Cancelled() const { return cancelled_; }

private:
    struct Pending {
        std::shared_ptr<HttpRequest> request;
        HttpResponse response;
        int pollsLeft = 0;
    };

    FakeReply Answer(const HttpRequestSpec& spec) const;

    std::map<std::string, FakeReply, std::less<>> replies_;
    std::function<std::optional<FakeReply>(const HttpRequestSpec&)> handler_;
    std::vector<Recorded> requests_;
    std::vector<Pending> pending_;
    int defaultDelay_ = 1;
    bool serveLocalFiles_ = true;
    std::size_t polls_ = 0;
    std::size_t cancelled_ = 0;
};

// Reads the file a "file:///" address names; the same rules the real client follows.
FakeReply ReadLocalFile(std::string_view url, std::size_t maxBytes = ReplyCaps::Default);

}  // namespace quillora
