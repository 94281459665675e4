#include "services/guarded_server.hpp"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

namespace quillora::services {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at most `cap`; 0 once it has passed.
int WaitMs(Clock::time_point deadline, std::chrono::milliseconds cap) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// "192.0.2.7", "2001:db8::1"; an IPv4 client on an IPv6 socket counts as its IPv4 address.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    ip.clear();
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
    if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos) ip.erase(0, 7);
}

// The library reads and writes a connection through this; every wait is bounded by the limits.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {}

    // Before the library parses the next request on this connection.
    void BeginRequest() {
        readDeadline_ = Clock::now() + limits_.headTimeout;
        inBody_ = false;
        bodyBytes_ = 0;
        written_ = 0;
        writeDeadline_.reset();
    }
    // Bytes of the reply written for the request under way.
    std::size_t Written() const { return written_; }
    void BodyFollows() {
        inBody_ = true;
        bodyBytes_ = 0;
        readDeadline_ = Clock::now() + limits_.bodyTimeout;
    }
    // Waits up to `idle` for the first byte of another request.
    bool WaitForRequest(std::chrono::milliseconds idle) {
        return pos_ < len_ || WaitFor(fd_, POLLIN, static_cast<int>(idle.count()));
    }
    // A limit was hit: the connection is in no state for another request.
    bool Broken() const { return broken_; }

    bool is_readable() const override {
        return pos_ < len_ || WaitFor(fd_, POLLIN, WaitMs(readDeadline_, limits_.ioTimeout));
    }
    bool is_writable() const override {
        return WaitFor(fd_, POLLOUT, WaitMs(WriteDeadline(), limits_.ioTimeout));
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (pos_ == len_) {
            const int ms = WaitMs(readDeadline_, limits_.ioTimeout);
            if (ms <= 0 || !WaitFor(fd_, POLLIN, ms)) return Fail();
            ssize_t n = 0;
            do {
                n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) return n < 0 ? Fail() : 0;
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, len_ - pos_);
        if (inBody_) {
            bodyBytes_ += n;
            // Chunked or not, a body is counted as it arrives, never read whole first.
            if (bodyBytes_ > limits_.maxBodyBytes) return Fail();
        }
        std::memcpy(ptr, buffer_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (!writeDeadline_) writeDeadline_ = Clock::now() + limits_.writeTimeout;
        std::size_t sent = 0;
        while (sent < size) {
            const int ms = WaitMs(*writeDeadline_, limits_.ioTimeout);
            if (ms <= 0 || !WaitFor(fd_, POLLOUT, ms)) return Fail();
            const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail();
            sent += static_cast<std::size_t>(n);
        }
        written_ += sent;
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            address.ss_family = AF_UNSPEC;
        AddressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            address.ss_family = AF_UNSPEC;
        AddressOf(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    ssize_t Fail() {
        broken_ = true;
        return -1;
    }
    Clock::time_point WriteDeadline() const {
        return writeDeadline_.value_or(Clock::now() + limits_.writeTimeout);
    }

    int fd_;
    const ConnectionLimits& limits_;
    char buffer_[16384];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    Clock::time_point readDeadline_ = Clock::now();
    std::optional<Clock::time_point> writeDeadline_;
    bool inBody_ = false;
    std::size_t bodyBytes_ = 0;
    std::size_t written_ = 0;
    bool broken_ = false;
};

// A reply of 256 KiB and more leaves the heap's arenas full of freed memory: once it is
// done, the free pages go back to the system. One thread trims at a time; a reply finishing
// meanwhile leaves it to that one.
constexpr std::size_t LargeReply = std::size_t{256} << 10;
std::atomic<bool> trimming{false};

thread_local DeadlineStream* currentStream = nullptr;
thread_local bool closeAfterReply = false;

std::string PeerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    std::string ip;
    int port = 0;
    AddressOf(address, ip, port);
    return ip;
}

// Said at once, without reading the request; what the client sent is drained briefly so that
// it sees the reply rather than a reset connection.
void RefuseBusy(int fd) {
    static const std::string body = R"({"error":"too many connections from this address"})";
    const std::string reply =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\n"
        "Content-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (WaitFor(fd, POLLOUT, 1000)) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    char sink[4096];
    while (WaitFor(fd, POLLIN, WaitMs(until, std::chrono::milliseconds(200)))) {
        if (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
    }
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
    const std::size_t min = std::max<std::size_t>(1, limits_.minThreads);
    const std::size_t max = std::max(min, limits_.maxThreads);
    // httplib owns and deletes the queue it gets from this factory.
    new_task_queue = [min, max] { return new ElasticPool(min, max); };
    // What the library writes into its Keep-Alive header; the loop below keeps to the same.
    set_keep_alive_max_count(limits_.keepAliveMaxCount);
    set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(limits_.keepAliveTimeout.count() / 1000)));
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

void GuardedServer::BodyFollows() {
    if (currentStream != nullptr) currentStream->BodyFollows();
}

void GuardedServer::CloseAfterReply() { closeAfterReply = true; }

std::size_t GuardedServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t GuardedServer::RefusedConnections() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::string GuardedServer::ClientOf(const httplib::Request& request) const {
    if (trusted_.Empty()) return request.remote_addr;
    return trusted_.ClientOf(request.remote_addr, request.get_header_value("X-Forwarded-For"),
                             request.get_header_value("X-Real-IP"));
}

bool GuardedServer::Admit(const std::string& address, bool perClient) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        if (!perClient) {
            ++open_;
            return true;
        }
        std::size_t& count = perClient_[address];
        if (count < limits_.maxConnectionsPerClient) {
            ++count;
            ++open_;
            return true;
        }
        ++refused_;
        const auto now = Clock::now();
        auto& last = lastRefusalLog_[address];
        if (last.time_since_epoch().count() == 0 || now - last > std::chrono::minutes(1)) {
            last = now;
            line = "refused connections from " + address + ": more than " +
                   std::to_string(limits_.maxConnectionsPerClient) + " at once";
        }
        if (lastRefusalLog_.size() > 4096) lastRefusalLog_.clear();
    }
    if (!line.empty() && log_) log_(line);
    return false;
}

void GuardedServer::Release(const std::string& address, bool perClient) {
    std::lock_guard lock(mutex_);
    --open_;
    if (!perClient) return;
    const auto found = perClient_.find(address);
    if (found != perClient_.end() && --found->second == 0) perClient_.erase(found);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    const std::string address = PeerAddress(sock);
    const bool perClient = !trusted_.Trusts(address);
    bool served = false;
    if (Admit(address, perClient)) {
        DeadlineStream stream(sock, limits_);
        currentStream = &stream;
        for (std::size_t left = std::max<std::size_t>(1, limits_.keepAliveMaxCount);
             left > 0 && (svr_sock_ != INVALID_SOCKET || draining_); --left) {
            if (!stream.WaitForRequest(limits_.keepAliveTimeout)) break;
            stream.BeginRequest();
            closeAfterReply = false;
            bool closed = false;
            served = process_request(stream, left == 1 || draining_, closed, nullptr);
            // The request and its reply are freed by now.
            if (stream.Written() >= LargeReply && !trimming.exchange(true)) {
                ::malloc_trim(0);
                trimming = false;
            }
            if (!served || closed || closeAfterReply || stream.Broken()) break;
        }
        currentStream = nullptr;
        closeAfterReply = false;
        Release(address, perClient);
    } else {
        RefuseBusy(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

// ---- the pool

struct ElasticPool::State {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable ended;
    std::deque<std::function<void()>> jobs;
    std::size_t min = 1;
    std::size_t max = 1;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopping = false;
};

namespace {
constexpr auto IdleEnd = std::chrono::seconds(30);
}  // namespace

ElasticPool::ElasticPool(std::size_t min, std::size_t max) : state_(std::make_shared<State>()) {
    state_->min = min;
    state_->max = std::max(min, max);
    std::lock_guard lock(state_->mutex);
    for (std::size_t i = 0; i < min; ++i) {
        ++state_->threads;
        std::thread([s = state_] { Work(s); }).detach();
    }
}

ElasticPool::~ElasticPool() { shutdown(); }

void ElasticPool::enqueue(std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(fn));
    if (state_->jobs.size() > state_->idle && state_->threads < state_->max) {
        try {
            std::thread([s = state_] { Work(s); }).detach();
            ++state_->threads;
        } catch (const std::system_error&) {
            // No thread to be had: the job waits for a worker like in a fixed pool.
        }
    }
    state_->work.notify_one();
}

void ElasticPool::shutdown() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->work.notify_all();
    // The workers finish the jobs already queued, then end.
    state_->ended.wait(lock, [this] { return state_->threads == 0; });
}

std::size_t ElasticPool::Threads() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

void ElasticPool::Work(const std::shared_ptr<State>& s) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(s->mutex);
            ++s->idle;
            const bool woken =
                s->work.wait_for(lock, IdleEnd, [&] { return s->stopping || !s->jobs.empty(); });
            --s->idle;
            const bool surplus = !woken && s->threads > s->min;
            if (surplus || (s->jobs.empty() && s->stopping)) {
                --s->threads;
                s->ended.notify_all();
                return;
            }
            if (s->jobs.empty()) continue;
            job = std::move(s->jobs.front());
            s->jobs.pop_front();
        }
        job();
    }
}

}  // namespace quillora::services
