#pragma once

// Servers on 127.0.0.1 for the HTTP tests, on ports picked at run time.
//
// TestServer wraps cpp-httplib in a thread with the settings a burst of requests needs (a
// deep listen queue, enough workers, no Nagle delay). RawServer answers each connection with a
// fixed reply and keeps the request bytes exactly as they came, for checks of the wire format
// that a parsed header map would hide (order, spelling, chunking).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillora::testing {

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& Routes() { return server_; }
    // Binds, then serves in a thread; returns once the server is running.
    void Start();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;

private:
    // httplib keeps its listening socket to itself; a subclass can deepen the queue.
    struct Server : httplib::Server {
        void DeepenListenQueue();
    };

    Server server_;
    std::thread thread_;
    int port_ = 0;
};

class RawServer {
public:
    explicit RawServer(std::string reply);
    // The nth connection gets the nth reply; the last one answers every connection after.
    explicit RawServer(std::vector<std::string> replies);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // The first request received, head and body, as raw bytes (waits up to `timeout`).
    std::string Request(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The request received `index`th (from 0), as Request() (waits up to `timeout`).
    std::string RequestAt(std::size_t index, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void Serve();

    std::vector<std::string> replies_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A server that takes every connection and then holds it: kSilent never answers at all,
// kTrickle sends a reply head announcing a body of 60,000 bytes (within every kind's reply cap)
// and then one body byte every 200 ms, often enough that no stall rule ever trips; kEndless
// sends a chunked reply that never ends, as fast as the client takes it.
class SlowServer {
public:
    enum Mode { kSilent, kTrickle, kEndless };
    explicit SlowServer(Mode mode);
    ~SlowServer();
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    int Connections() const { return connections_; }

private:
    void Serve();

    Mode mode_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int UnusedPort();

}  // namespace quillora::testing
