#pragma once

// HttpClient on a libcurl multi handle. Send() only adds the transfer; Poll(), once a frame on
// the main thread, moves every transfer on without blocking, so requests started in the same
// frame run side by side. TLS peers are always verified. Only http, https and file addresses
// are fetched, and redirects are followed only to http and https: a server must never be
// able to send us to a local file. A request that carries a credential (an Authorization
// header, a user in the address) goes over plain http only to this machine itself; to any
// other host it is refused before it starts, and the log says why.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/http.hpp"

namespace quillora {

struct CurlHttpOptions {
    std::chrono::seconds connectTimeout{15};
    // A transfer that moves no byte either way for this long fails. Generous because the
    // scorer says nothing until it has scored the whole recording.
    std::chrono::seconds stallTimeout{120};
    // A reply larger than this fails instead of filling memory, for a request that states no
    // cap of its own (one that does is held to its own).
    std::size_t maxResponseBytes = ReplyCaps::Default;
    // How long one Poll() may keep moving data while more is ready.
    std::chrono::microseconds pollBudget{5000};
    // Every request's deadline (its own, or RequestDeadlines::Default) is multiplied by this:
    // tests run the real deadlines of each kind in a fraction of their time.
    double deadlineScale = 1.0;
    // A PEM file of further certificate authorities to trust besides the system's (a private
    // server's own CA). Empty: the system's only.
    std::string caFile;

    // The defaults, with caFile from QUILLORA_CA_FILE.
    static CurlHttpOptions FromEnvironment();
};

// True for the names and addresses of this machine itself: "localhost", 127.0.0.0/8, ::1.
bool IsLoopbackHost(std::string_view host);

class CurlHttp final : public HttpClient {
public:
    // Connections open to one host at a time. Every row of a lesson asks for its audio in the
    // same frame: unbounded, two hundred connections finish together and one pass of curl over
    // them takes longer than a frame. Requests beyond these wait, in the order they were sent,
    // before they are handed to curl (so they hold no receive buffer yet), and start as the
    // host's running ones end. Their deadline counts from when they were sent.
    static constexpr long MaxConnectionsPerHost = 16;

    explicit CurlHttp(CurlHttpOptions options = {});
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    std::shared_ptr<HttpRequest> Send(HttpRequestSpec spec) override;
    void Poll() override;
    std::size_t InFlight() const override;
    // Where refusals are explained (the app's log). Lines never hold a header value.
    void SetLog(std::function<void(std::string_view)> log);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora
