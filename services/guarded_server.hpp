#pragma once
// The HTTP server of the reference backend, hardened against clients that are slow on purpose.
//
// The library's own server holds a worker for each connection for as long as the client keeps
// sending a byte now and then, and reads any body whole before a handler sees it. This one
// serves every connection itself:
//   * the request head must arrive in full within `headTimeout`, the body within `bodyTimeout`,
//     the reply must be taken within `writeTimeout`, and no single read or write waits longer
//     than `ioTimeout`;
//   * a body (chunked or not) may not pass `maxBodyBytes` on the wire, counted as it arrives;
//   * one client address holds at most `maxConnectionsPerClient` connections; more are answered
//     503 with Retry-After at once, without reading them (a trusted proxy's connections carry
//     many clients each and are not counted: the proxy limits its clients itself);
//   * the worker pool grows when every worker is busy (up to `maxThreads`), so connections that
//     are being cut by the limits above never keep a new request waiting for a worker.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "services/client_address.hpp"

namespace quillora::services {

struct ConnectionLimits {
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds writeTimeout{30000};
    std::chrono::milliseconds ioTimeout{5000};
    std::chrono::milliseconds keepAliveTimeout{2000};
    std::size_t keepAliveMaxCount = 100;
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    std::size_t maxConnectionsPerClient = 128;
    std::size_t minThreads = 16;
    std::size_t maxThreads = 512;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits = {});
    ~GuardedServer() override;

    // `log` gets a line when connections are refused (at most one line per address a minute).
    void SetLog(std::function<void(const std::string&)> log);
    // Proxies whose forwarding headers name the client; set before the server runs.
    void SetTrustedProxies(TrustedProxies proxies) { trusted_ = std::move(proxies); }
    // The client a request comes from: its peer, or whom a trusted proxy says it forwards.
    std::string ClientOf(const httplib::Request& request) const;
    const ConnectionLimits& Limits() const { return limits_; }

    // For the pre-routing handler, on the worker serving the request: the head is in, what is
    // read from here on is the body, and it counts against the body's time and size.
    static void BodyFollows();
    // For any handler: this reply ends the connection (a body left unread cannot be followed by
    // another request on it).
    static void CloseAfterReply();

    // From now on each reply closes its connection, and stopping lets the connections open
    // finish what they are doing and take their next request (nginx may already be sending it)
    // instead of cutting them off.
    void BeginDrain() { draining_ = true; }
    bool Draining() const { return draining_; }

    // Connections being served now, all addresses together (for tests and the log).
    std::size_t OpenConnections() const;
    // Connections refused since start because their address had too many.
    std::size_t RefusedConnections() const;

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address, bool perClient);
    void Release(const std::string& address, bool perClient);

    ConnectionLimits limits_;
    TrustedProxies trusted_;
    std::function<void(const std::string&)> log_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> perClient_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastRefusalLog_;
    std::size_t open_ = 0;
    std::size_t refused_ = 0;
    std::atomic<bool> draining_{false};
};

// A task queue that starts another worker whenever a job arrives and none is idle, up to `max`;
// workers above `min` end after a while without work.
class ElasticPool : public httplib::TaskQueue {
public:
    ElasticPool(std::size_t min, std::size_t max);
    ~ElasticPool() override;
    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    std::size_t Threads() const;

private:
    struct State;
    static void Work(const std::shared_ptr<State>& s);
    std::shared_ptr<State> state_;
};

}  // namespace quillora::services
