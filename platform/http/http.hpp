#pragma once

// The app's one way to the network and to local files: GET and POST with a header table, and
// reads of "file:///" addresses. Requests are started at once and completed by Poll(), which
// the engine calls once a frame on the main thread before tasks resume; a task waits with
//
//     HttpResponse reply = co_await Engine().Http().Get(url, headers);
//
// A request has failed when Failed() is true: a transport error, or an HTTP status of 400 or
// more ("HTTP 404"). The body of a failed request is kept but nothing in the app reads it.

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/task.hpp"

namespace quillora {

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;  // sent in this order

struct HttpResponse {
    std::string error;  // empty = success; transport error text or "HTTP 404" etc.
    long status = 0;    // the HTTP status; 0 for file reads and transport errors
    std::vector<std::uint8_t> body;

    bool Failed() const { return !error.empty(); }
    std::string Text() const;  // body as text (UTF-8 as sent)
};

struct HttpRequestSpec {
    std::string method;  // "GET", "POST", ...
    std::string url;
    HttpHeaders headers;
    std::optional<std::vector<std::uint8_t>> body;
    // The app reading its own file (a recording, back for upload). Only such requests may use
    // "file://", and every other request only http and https: an address that came from a
    // reply can never make the app read a local file.
    bool localFile = false;
    // The whole request, connection to last byte, must be over within this time; past it the
    // request fails like any transport error. None: the client's default (RequestDeadlines::
    // Default), so no request can hang a panel, whoever sends it.
    std::optional<std::chrono::milliseconds> deadline = std::nullopt;
    // A reply larger than this fails instead of arriving; none: ReplyCaps::Default. A record
    // reply costs several times its size once parsed.
    std::optional<std::size_t> maxResponseBytes = std::nullopt;
};

// How large each kind of reply may be. A reply past its cap fails like a transport error
// (its kind's failure path) as soon as that many bytes are in, so a broken or hostile server
// can make the app hold no more than the cap of what it asked for: a reply without an end,
// or one of hundreds of megabytes, never reaches the parser or the decoder.
struct ReplyCaps {
    // Anything without a cap of its own.
    static constexpr std::size_t Default = std::size_t{1} << 20;
    // The lesson header and module: 500 sentences of 1000 bytes and their translations, with
    // room to spare.
    static constexpr std::size_t Lesson = std::size_t{8} << 20;
    // The scorer's reply: a score, a few addresses, and every word's score, times and sounds (the
    // longest sentence the scorer takes answers in well under a tenth of it).
    static constexpr std::size_t Scoring = std::size_t{1} << 20;
    // The lesson service's reply to a learning record: an acknowledgement.
    static constexpr std::size_t LearningRecord = std::size_t{64} << 10;
    // The day file of the daily sentences: five sentences.
    static constexpr std::size_t DayFile = std::size_t{1} << 20;
    // One sentence's model audio (a row's, a day's page): two minutes of MP3 at 320 kbit/s,
    // more than the longest clip a sentence takes.
    static constexpr std::size_t SentenceAudio = std::size_t{8} << 20;
    // A whole lesson's audio track.
    static constexpr std::size_t LessonMedia = std::size_t{48} << 20;
    // The scorer's picture of a result.
    static constexpr std::size_t Picture = std::size_t{4} << 20;
    // A take read back from the app's own files (the recorder keeps at most 600 s at 8 kHz,
    // 9.6 MB).
    static constexpr std::size_t Recording = std::size_t{16} << 20;
};

// How long each kind of request may take in all. A slow or silent server cannot keep a panel
// waiting longer; the stall rule of the client (no byte for a long time) still applies as well.
struct RequestDeadlines {
    // Lesson header and module, the scoring request, the learning record, the day file and
    // anything else without a deadline of its own.
    static constexpr std::chrono::seconds Default{30};
    static constexpr std::chrono::seconds Lesson = Default;
    static constexpr std::chrono::seconds Scoring = Default;
    static constexpr std::chrono::seconds LearningRecord = Default;
    static constexpr std::chrono::seconds DayFile = Default;
    // One sentence's model audio (a row's, a day's page).
    static constexpr std::chrono::seconds SentenceAudio{60};
    // A whole lesson's audio track: minutes of sound over a phone's link.
    static constexpr std::chrono::seconds LessonMedia{300};
};

// One request, shared by the client that runs it and whoever waits for it. The client
// completes it exactly once; the waiting side only reads, or gives it up (Cancel).
class HttpRequest {
public:
    explicit HttpRequest(HttpRequestSpec spec) : spec_(std::move(spec)) {}

    const HttpRequestSpec& Spec() const { return spec_; }
    bool Done() const { return done_; }
    // Before Done() this is an empty, not-failed response.
    const HttpResponse& Response() const { return response_; }

    // For clients: delivers the outcome. Later calls are ignored.
    void Complete(HttpResponse response);
    // For clients: how to stop the transfer when nobody waits for it any more.
    void OnCancel(std::function<void()> stop) { stop_ = std::move(stop); }
    // Nobody waits for the reply any more: the client stops the transfer (its connection is
    // closed, nothing more is read) and the request ends as failed ("cancelled").
    void Cancel();

private:
    HttpRequestSpec spec_;
    HttpResponse response_;
    bool done_ = false;
    std::function<void()> stop_;
};

// co_await client.Get(url, headers) inside a task yields the HttpResponse. The awaiter stands
// for the task's interest in the reply: destroying it before the reply is in (the task was
// cancelled, or its component destroyed) cancels the request. A class with a constructor
// rather than an aggregate: g++ 12 destroys aggregate temporaries of a co_await expression
// twice.
class HttpAwaiter {
public:
    explicit HttpAwaiter(std::shared_ptr<HttpRequest> r) : request(std::move(r)) {}
    HttpAwaiter(HttpAwaiter&& other) noexcept : request(std::move(other.request)) {}
    HttpAwaiter& operator=(HttpAwaiter&&) = delete;
    HttpAwaiter(const HttpAwaiter&) = delete;
    HttpAwaiter& operator=(const HttpAwaiter&) = delete;
    ~HttpAwaiter() {
        if (request && !request->Done()) request->Cancel();
    }

    std::shared_ptr<HttpRequest> request;

    bool await_ready() const { return request->Done(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().WaitFor(h, [r = request] { return r->Done(); });
    }
    HttpResponse await_resume() { return request->Response(); }
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Starts a request. Requests that cannot even start (a header with a line break, say)
    // come back already done and failed.
    virtual std::shared_ptr<HttpRequest> Send(HttpRequestSpec spec) = 0;
    // Once a frame, main thread: moves transfers on and completes the finished ones.
    virtual void Poll() = 0;
    virtual std::size_t InFlight() const = 0;

    // `deadline`: none for the client's default; `maxBytes`: the reply's cap (ReplyCaps).
    HttpAwaiter Get(std::string url, HttpHeaders headers = {},
                    std::optional<std::chrono::milliseconds> deadline = std::nullopt,
                    std::size_t maxBytes = ReplyCaps::Default);
    // Reads one of the app's own files through its "file:///" address: only regular files,
    // whole, of at most `maxBytes`.
    HttpAwaiter ReadLocal(std::string fileUrl, std::size_t maxBytes = ReplyCaps::Default);
    HttpAwaiter Post(std::string url, HttpHeaders headers, std::vector<std::uint8_t> body,
                     std::optional<std::chrono::milliseconds> deadline = std::nullopt,
                     std::size_t maxBytes = ReplyCaps::Default);
};

// Text as request body bytes (a JSON record, say).
std::vector<std::uint8_t> BytesOf(std::string_view text);

// The failure text for a status, or empty when the status is a success ("HTTP 404").
std::string StatusError(long status);

// The address as it goes on the wire: bytes an address cannot carry (blanks, control bytes,
// non-ASCII) percent-encoded as UTF-8, everything else (escapes already present included)
// left alone. "file:///home/a b/x.wav" reads the file "/home/a b/x.wav".
std::string WireUrl(std::string_view url);

// Percent-escapes decoded, as a file address's path is read.
std::string PercentDecode(std::string_view text);

// The path a "file:///" (or "file://localhost/") address names, or none for any other address.
std::optional<std::string> LocalFilePath(std::string_view url);

// Why a local read of `url` may not go ahead (not a file address, not a regular file — a
// device or a pipe would stall the frame loop —, larger than `maxBytes`), or empty when it may.
std::string LocalReadProblem(std::string_view url, std::size_t maxBytes);

// True when a header name or value could smuggle another header or line into the request.
bool HeaderIsUnsafe(const HttpHeader& header);

}  // namespace quillora
