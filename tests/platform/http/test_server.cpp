/*
 * Gives HTTP client tests servers on the loopback interface, run by threads of the test's own
 * process. TestServer answers through httplib routes, RawServer sends prepared bytes as they are
 * and records what it received, and SlowServer keeps connections open without finishing a reply.
 * The kernel picks the port, so Url is useful once the socket is bound: after Start for the first,
 * after construction for the other two. Those two serve on one thread that polls with short
 * timeouts, so the destructor can set stop_, join, and close the listening socket after its last
 * use.
 */
#include "tests/platform/http/test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace quillora::testing {

namespace {

// Returns a socket that already listens and that the caller must close. Connections queue from
// then on, even before a thread accepts them.
int ListenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    // Port 0 asked the kernel to choose, and bind leaves address as it was, so the choice has to
    // be read back.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

void TestServer::Server::DeepenListenQueue() {
    // Fifty connections in one burst overflow httplib's queue of five.
    ::listen(svr_sock_, 128);
}

TestServer::TestServer() {
    // Up to 64 handlers can run at once, so a few slow ones do not hold back the rest of a burst.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(1);
}

void TestServer::Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    server_.DeepenListenQueue();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("test server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer() {
    if (thread_.joinable()) {
        // A stop before the server runs is lost; Start() waited for it to run.
        server_.stop();
        thread_.join();
    }
}

std::string TestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

RawServer::RawServer(std::string reply) : RawServer(std::vector<std::string>{std::move(reply)}) {}

RawServer::RawServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    // Keeps replies_.size() - 1 from wrapping in Serve. An empty list then means that the
    // connection is closed without a byte sent.
    if (replies_.empty()) replies_.emplace_back();
    listenFd_ = ListenLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::string RawServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawServer::Serve() {
    while (!stop_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string data;
        // Read the head, then as many body bytes as Content-Length says; give up after 5 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::size_t wanted = std::string::npos;
        while (std::chrono::steady_clock::now() < deadline && !stop_) {
            if (wanted != std::string::npos && data.size() >= wanted) break;
            pollfd client{fd, POLLIN, 0};
            if (::poll(&client, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            const std::size_t headEnd = data.find("\r\n\r\n");
            if (wanted == std::string::npos && headEnd != std::string::npos) {
                std::size_t length = 0;
                const std::string head = data.substr(0, headEnd);
                const std::size_t at = head.find("\r\nContent-Length: ");
                if (at != std::string::npos) length = std::stoul(head.substr(at + 18));
                // A head of 100 bytes with a Content-Length of 5 gives 100 + 4 + 5 = 109; where
                // that header is not found, the request ends with the blank line.
                wanted = headEnd + 4 + length;
            }
        }
        // Held from the send to the push_back, so a client that already has its reply finds its
        // request recorded once RequestAt gets the lock.
        std::lock_guard lock(mutex_);
        // requests_.size() is still this request's index. With two replies, requests 0, 1 and 2
        // get replies 0, 1 and 1: the last one repeats.
        const std::string& reply = replies_[std::min(requests_.size(), replies_.size() - 1)];
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        requests_.push_back(std::move(data));
    }
}

std::string RawServer::Request(std::chrono::milliseconds timeout) { return RequestAt(0, timeout); }

// Waits for the request to be recorded and returns an empty string when time runs out. A timeout
// of zero returns without looking.
std::string RawServer::RequestAt(std::size_t index, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (requests_.size() > index) return requests_[index];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
}

SlowServer::SlowServer(Mode mode) : mode_(mode) {
    listenFd_ = ListenLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

SlowServer::~SlowServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::string SlowServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// One thread serves all clients, so the repeated reads and sends use MSG_DONTWAIT: a client that
// stops reading must not hold up the others. In a mode other than kTrickle and kEndless a client
// is accepted and gets no bytes.
void SlowServer::Serve() {
    std::vector<int> clients;
    std::map<int, std::size_t> sentOfChunk;
    auto lastByte = std::chrono::steady_clock::now();
    while (!stop_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, 10) > 0) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ++connections_;
                clients.push_back(fd);
                if (mode_ == kTrickle) {
                    // A length within every kind's cap: the reply must run into its deadline,
                    // not be refused for its size.
                    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n";
                    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                } else if (mode_ == kEndless) {
                    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
                    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
                }
            }
        }
        for (const int fd : clients) {
            // Whatever the client sends is read and dropped, so its send never blocks.
            char buffer[65536];
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
        }
        if (mode_ == kEndless) {
            // Chunk after chunk, as much as each socket takes without waiting; where a chunk went
            // out only in part, the rest goes first next time.
            static const std::string chunk = "10000\r\n" + std::string(0x10000, '[') + "\r\n";
            for (const int fd : clients) {
                std::size_t& at = sentOfChunk[fd];
                // The limit brings the loop back to new clients and stop_ even if a client reads
                // as fast as this sends.
                for (int i = 0; i < 64; ++i) {
                    const ssize_t n =
                        ::send(fd, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n <= 0) break;
                    // The chunk is 7 + 65536 + 2 = 65545 bytes. With at 65000, a send of 545
                    // brings it to 0 and the next chunk starts.
                    at = (at + static_cast<std::size_t>(n)) % chunk.size();
                }
            }
        }
        // At one byte per 200 ms the promised 60000 would take over three hours.
        if (mode_ == kTrickle &&
            std::chrono::steady_clock::now() - lastByte > std::chrono::milliseconds(200)) {
            lastByte = std::chrono::steady_clock::now();
            for (const int fd : clients) ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    for (const int fd : clients) ::close(fd);
}

// The port is free again on return, so a connection to it is refused unless something else binds
// it meanwhile.
int UnusedPort() {
    int port = 0;
    const int fd = ListenLoopback(port);
    ::close(fd);
    return port;
}

}  // namespace quillora::testing
