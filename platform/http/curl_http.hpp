#pragma once

// HttpClient on a libcurl multi handle. Send() only adds the transfer; Poll(), once a frame on
// the main thread, moves every transfer on without blocking, so requests started in the same
// frame run side by side. TLS peers are always verified. Only http, https and file addresses
// are fetched, and redirects are followed only to http and https: a server must never be
// able to send us to a local file.

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/http/http.hpp"

namespace quillora {

struct CurlHttpOptions {
    // The platform's own time limits; the app sets none of its own.
    std::chrono::seconds connectTimeout{15};
    // A transfer that moves no byte either way for this long fails. Generous because the
    // scorer says nothing until it has scored the whole recording.
    std::chrono::seconds stallTimeout{120};
    // A reply larger than this fails instead of filling memory.
    std::size_t maxResponseBytes = std::size_t{256} << 20;
    // How long one Poll() may keep moving data while more is ready.
    std::chrono::microseconds pollBudget{5000};
};

class CurlHttp final : public HttpClient {
public:
    explicit CurlHttp(CurlHttpOptions options = {});
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    std::shared_ptr<HttpRequest> Send(HttpRequestSpec spec) override;
    void Poll() override;
    std::size_t InFlight() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora
