#pragma once
// The HTTP server of the reference backend, hardened against clients that are slow on purpose.
//
// The library's own server holds a worker for each connection for as long as the client keeps
// sending a byte now and then, reads request heads without a limit on their lines, and reads any
// body whole before a handler sees it. This one serves every connection itself:
//   * one thread watches every connection that holds no request in progress: a new one, one
//     whose head is still arriving, a kept-alive one waiting for its next request. Only a
//     complete head is handed to a worker, so idle and slow connections hold no worker at all;
//   * the request head must arrive in full within `headTimeout` and stay within `head` (64 KiB,
//     100 lines: 431 beyond; an unreadable Content-Length is refused with 400 at once); the
//     body must arrive within `bodyTimeout`, the reply must be taken within `writeTimeout`, and
//     no single read or write waits longer than `ioTimeout`;
//   * a body (chunked or not) may not pass `maxBodyBytes` on the wire, counted as it arrives;
//   * one client address holds at most `maxConnectionsPerClient` connections (a trusted proxy's
//     connections carry many clients each and are not counted: the proxy limits its clients
//     itself) and all of them together at most `maxConnections`; at that cap a kept-alive
//     connection waiting for its next request is closed to make room, and when there is none
//     the newcomer is answered 503 with Retry-After at once, without reading it;
//   * the worker pool grows when every worker is busy (up to `maxThreads`), and the probes
//     (`/healthz`, `/livez`, `/readyz`) go to the front of its queue with a few workers of their
//     own beyond that, so a prober gets its answer while every ordinary worker is taken.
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
#include "services/request_head.hpp"

namespace quillora::services {

struct ConnectionLimits {
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds bodyTimeout{30000};
    std::chrono::milliseconds writeTimeout{30000};
    std::chrono::milliseconds ioTimeout{5000};
    std::chrono::milliseconds keepAliveTimeout{2000};
    std::size_t keepAliveMaxCount = 100;
    std::size_t maxBodyBytes = std::size_t{16} << 20;
    HeadLimits head;
    std::size_t maxConnectionsPerClient = 128;
    // All addresses together; lowered at start to what the process's file limit leaves room for.
    std::size_t maxConnections = 4096;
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
    // read from here on is the body, and it has the body's time.
    static void BodyFollows();
    // For any handler: this reply ends the connection (a body left unread cannot be followed by
    // another request on it).
    static void CloseAfterReply();

    // From now on each reply closes its connection, and stopping lets the connections open
    // finish what they are doing and take their next request (nginx may already be sending it)
    // instead of cutting them off.
    void BeginDrain() { draining_ = true; }
    bool Draining() const { return draining_; }

    // Connections admitted and open now, all addresses together, idle ones included.
    std::size_t OpenConnections() const;
    // Connections refused since start because their address, or all together, had too many.
    std::size_t RefusedConnections() const;
    // Workers of the pool now (0 while not serving).
    std::size_t Workers() const;
    // Connections whose request is being served now (its head is in; idle ones not counted).
    std::size_t RequestsUnderWay() const { return underWay_.load(); }

private:
    class Reactor;
    struct Connection;
    friend class Reactor;

    bool process_and_close_socket(socket_t sock) override;
    // On a worker: one request of `connection`, whose head is in; then back to the watcher.
    void Serve(const std::shared_ptr<Connection>& connection);
    void StartServing();
    void StopServing();

    ConnectionLimits limits_;
    TrustedProxies trusted_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<Reactor> reactor_;
    mutable std::mutex mutex_;
    std::atomic<bool> draining_{false};
    std::atomic<std::size_t> underWay_{0};
};

// A task queue that starts another worker whenever a job arrives and none is idle, up to `max`;
// workers above `min` end after a while without work. An urgent job goes to the front of the
// queue and may start up to `reserve` workers beyond `max`.
class ElasticPool : public httplib::TaskQueue {
public:
    ElasticPool(std::size_t min, std::size_t max, std::size_t reserve = 0);
    ~ElasticPool() override;
    void enqueue(std::function<void()> fn) override;
    void Enqueue(std::function<void()> fn, bool urgent);
    void shutdown() override;

    std::size_t Threads() const;

private:
    struct State;
    static void Work(const std::shared_ptr<State>& s);
    std::shared_ptr<State> state_;
};

}  // namespace quillora::services
