#include "services/guarded_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <vector>

namespace quillora::services {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at most `cap`; 0 once it has passed.
int WaitMs(Clock::time_point deadline, std::chrono::milliseconds cap) {
    // With 12 s left and a cap of 5 s the result is 5000. The cast drops fractions, so less than a
    // millisecond left already counts as 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

// A hang-up or an error counts as ready, so that the recv or send that follows reports it instead
// of the wait running to its end.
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
    // Starts as an empty text, so an address of another family gives an empty `ip` and port 0.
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
// It starts with what the watcher received already: the head, and maybe the start of the body.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(int fd, const ConnectionLimits& limits, std::string received, std::size_t headLength)
        : fd_(fd), limits_(limits), in_(std::move(received)), headLength_(headLength) {
        readDeadline_ = Clock::now() + limits_.bodyTimeout;
    }

    // Bytes of the reply written for the request.
    std::size_t Written() const { return written_; }
    void BodyFollows() { readDeadline_ = Clock::now() + limits_.bodyTimeout; }
    // A limit was hit: the connection is in no state for another request.
    bool Broken() const { return broken_; }
    // What arrived after the request: the start of the next one.
    std::string TakeUnread() { return in_.substr(pos_); }

    bool is_readable() const override {
        if (pos_ < in_.size()) return true;
        // A reply under way ("100 Continue") is out before the client is waited for.
        if (!const_cast<DeadlineStream*>(this)->Flush()) return false;
        return WaitFor(fd_, POLLIN, WaitMs(readDeadline_, limits_.ioTimeout));
    }
    bool is_writable() const override {
        return WaitFor(fd_, POLLOUT, WaitMs(WriteDeadline(), limits_.ioTimeout));
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (pos_ == in_.size() && !Flush()) return -1;
        while (pos_ == in_.size()) {
            const int ms = WaitMs(readDeadline_, limits_.ioTimeout);
            if (ms <= 0 || !WaitFor(fd_, POLLIN, ms)) return Fail();
            in_.resize(kChunk);
            pos_ = 0;
            const ssize_t n = ::recv(fd_, in_.data(), in_.size(), MSG_DONTWAIT);
            in_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (n <= 0) return n < 0 ? Fail() : 0;
        }
        const std::size_t n = std::min(size, in_.size() - pos_);
        consumed_ += n;
        // Chunked or not, a body is counted as it arrives, never read whole first.
        if (consumed_ > headLength_ && consumed_ - headLength_ > limits_.maxBodyBytes) return Fail();
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    // The library writes a reply's head and body apart: they are gathered here and sent together
    // (one segment and one wake-up of the client instead of two), up to kGather at a time.
    ssize_t write(const char* ptr, std::size_t size) override {
        if (out_.size() + size <= kGather) {
            out_.append(ptr, size);
            written_ += size;
            return static_cast<ssize_t>(size);
        }
        if (!Flush()) return -1;
        if (size <= kGather) return write(ptr, size);
        return Send(ptr, size);
    }

    // Sends what write() gathered; false when the connection failed.
    bool Flush() {
        if (out_.empty()) return !broken_;
        const bool sent = Send(out_.data(), out_.size()) >= 0;
        written_ -= out_.size();  // Send() counted them again
        out_.clear();
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        // Asked for on every request; the peer of a connection does not change.
        if (!peerKnown_) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                address.ss_family = AF_UNSPEC;
            AddressOf(address, peerIp_, peerPort_);
            peerKnown_ = true;
        }
        ip = peerIp_;
        port = peerPort_;
    }

private:
    ssize_t Send(const char* ptr, std::size_t size) {
        if (!writeDeadline_) writeDeadline_ = Clock::now() + limits_.writeTimeout;
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Fail();
            const int ms = WaitMs(*writeDeadline_, limits_.ioTimeout);
            if (ms <= 0 || !WaitFor(fd_, POLLOUT, ms)) return Fail();
        }
        written_ += sent;
        return static_cast<ssize_t>(sent);
    }

public:
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            address.ss_family = AF_UNSPEC;
        AddressOf(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

private:
    static constexpr std::size_t kChunk = 16384;
    static constexpr std::size_t kGather = 64u << 10;

    ssize_t Fail() {
        broken_ = true;
        return -1;
    }
    Clock::time_point WriteDeadline() const {
        // Before the first write there is no deadline yet; a provisional one is used and not
        // stored, so asking is_writable does not start the clock.
        return writeDeadline_.value_or(Clock::now() + limits_.writeTimeout);
    }

    int fd_;
    const ConnectionLimits& limits_;
    std::string in_;
    std::size_t pos_ = 0;
    std::size_t headLength_ = 0;
    std::size_t consumed_ = 0;
    Clock::time_point readDeadline_;
    std::optional<Clock::time_point> writeDeadline_;
    std::size_t written_ = 0;
    bool broken_ = false;
    std::string out_;
    mutable bool peerKnown_ = false;
    mutable std::string peerIp_;
    mutable int peerPort_ = 0;
};

// A reply of 256 KiB and more leaves the heap's arenas full of freed memory: once it is
// done, the free pages go back to the system. One thread trims at a time; a reply finishing
// meanwhile leaves it to that one.
constexpr std::size_t LargeReply = std::size_t{256} << 10;
// exchange returns the previous value, so only the thread that finds false trims, and it sets
// false again when done.
std::atomic<bool> trimming{false};

// Set while this thread serves a connection and null otherwise.
thread_local DeadlineStream* currentStream = nullptr;
thread_local bool closeAfterReply = false;

std::string PeerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When the peer is already gone the address is empty, and such connections share one count.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    std::string ip;
    int port = 0;
    AddressOf(address, ip, port);
    return ip;
}

// A probe of the service's health (/healthz, /livez, /readyz): it skips the queue of ordinary
// requests.
bool IsHealthProbe(std::string_view head) {
    for (const std::string_view probe : {"GET /healthz", "GET /livez", "GET /readyz"}) {
        if (head.size() > probe.size() && head.substr(0, probe.size()) == probe &&
            (head[probe.size()] == ' ' || head[probe.size()] == '?'))
            return true;
    }
    return false;
}

// The library's accept loop hands each connection to this queue; it goes straight on to the
// watcher, so accepting never waits for a worker.
class HandOver final : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> stop) : stop_(std::move(stop)) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { stop_(); }

private:
    std::function<void()> stop_;
};

// Workers of the pool beyond its ceiling that only probes of the service's health may start.
constexpr std::size_t kProbeWorkers = 4;
// Connections being refused at once (each for up to RefusalLinger); beyond that one is closed
// without a word.
constexpr std::size_t kMaxRefusing = 1024;
constexpr auto RefusalLinger = std::chrono::milliseconds(200);
constexpr auto SweepEvery = std::chrono::milliseconds(50);

}  // namespace

struct GuardedServer::Connection {
    enum class Phase { Idle, Head, Refusing };
    int fd = -1;
    std::string address;
    bool perClient = true;  // counted against its address (a trusted proxy's are not)
    bool admitted = false;
    Phase phase = Phase::Idle;
    Clock::time_point deadline;
    std::string in;  // received, not yet taken by a request
    RequestHead head;
    std::size_t served = 0;
    std::string out;  // a refusal, being written
    std::size_t outAt = 0;
};

// The one thread that watches every connection without a request in progress (epoll), with the
// counts of connections per address, and the pool the requests go to.
class GuardedServer::Reactor {
public:
    explicit Reactor(GuardedServer& server)
        : server_(server),
          limits_(server.limits_),
          pool_(std::max<std::size_t>(1, limits_.minThreads),
                std::max(std::max<std::size_t>(1, limits_.minThreads), limits_.maxThreads), kProbeWorkers) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wake_;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
        thread_ = std::thread([this] { Run(); });
    }
    ~Reactor() {
        Finish();
        ::close(wake_);
        ::close(epoll_);
    }

    // Stops watching (after the connections' last requests, when draining) and waits for the
    // requests under way.
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        Wake();
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        // The requests under way finish; their connections are closed, not watched again.
        pool_.shutdown();
    }

    // From the accept loop.
    void Accepted(int fd) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                accepted_.push_back(fd);
                fd = -1;
            }
        }
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        Wake();
    }

    // From a worker, once its request is answered and the connection may carry another.
    void Returned(const std::shared_ptr<Connection>& connection) {
        {
            std::lock_guard lock(mutex_);
            if (!finished_ && (!stopping_ || server_.draining_)) {
                returned_.push_back(connection);
                Wake();
                return;
            }
        }
        Close(*connection);
    }

    void Close(Connection& connection) {
        if (connection.admitted) {
            std::lock_guard lock(mutex_);
            --open_;
            const auto found = connection.perClient ? perClient_.find(connection.address) : perClient_.end();
            if (found != perClient_.end() && --found->second == 0) perClient_.erase(found);
            connection.admitted = false;
        }
        if (connection.fd >= 0) {
            ::shutdown(connection.fd, SHUT_RDWR);
            ::close(connection.fd);
            connection.fd = -1;
        }
    }

    std::size_t Open() const {
        std::lock_guard lock(mutex_);
        return open_;
    }
    std::size_t Refused() const {
        std::lock_guard lock(mutex_);
        return refused_;
    }
    std::size_t Workers() const { return pool_.Threads(); }

private:
    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

    void Run() {
        std::array<epoll_event, 256> events{};
        auto nextSweep = Clock::now() + SweepEvery;
        for (;;) {
            const int ms = std::max(1, WaitMs(nextSweep, SweepEvery));
            const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), ms);
            std::vector<int> accepted;
            std::vector<std::shared_ptr<Connection>> returned;
            bool stopping = false;
            {
                std::lock_guard lock(mutex_);
                accepted.swap(accepted_);
                returned.swap(returned_);
                stopping = stopping_;
            }
            if (stopping) {
                for (const int fd : accepted) ::close(fd);
                accepted.clear();
            }
            if (stopping && !server_.draining_) {
                for (auto& connection : returned) Close(*connection);
                for (auto& [fd, connection] : watched_) Close(*connection);
                watched_.clear();
                return;
            }
            std::uint64_t drained = 0;
            [[maybe_unused]] const auto got = ::read(wake_, &drained, sizeof drained);
            for (int i = 0; i < n; ++i) {
                const int fd = events[static_cast<std::size_t>(i)].data.fd;
                if (fd == wake_) continue;
                const auto found = watched_.find(fd);
                if (found == watched_.end()) continue;
                const auto connection = found->second;
                if (connection->phase == Connection::Phase::Refusing) {
                    Linger(connection);
                } else {
                    Receive(connection);
                }
            }
            for (const int fd : accepted) Admit(fd);
            for (auto& connection : returned) Watch(connection);
            if (Clock::now() >= nextSweep) {
                Sweep();
                nextSweep = Clock::now() + SweepEvery;
            }
            // Draining: done once every connection has had its last request (or its time).
            if (stopping && watched_.empty() && Open() == 0) return;
        }
    }

    void Watch(const std::shared_ptr<Connection>& connection) {
        connection->phase = Connection::Phase::Idle;
        connection->deadline = Clock::now() + limits_.keepAliveTimeout;
        connection->head.Reset();
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = connection->fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection->fd, &event);
        watched_[connection->fd] = connection;
        // A client that sent its next request at once (pipelining) is not waited for.
        if (!connection->in.empty()) Scan(connection);
    }

    void Unwatch(const Connection& connection) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd, nullptr);
        watched_.erase(connection.fd);
    }

    void Drop(const std::shared_ptr<Connection>& connection) {
        Unwatch(*connection);
        Close(*connection);
    }

    void Admit(int fd) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->address = PeerAddress(fd);
        connection->perClient = !server_.trusted_.Trusts(connection->address);
        connection->head = RequestHead(limits_.head);
        std::string line;
        bool admitted = false;
        bool makeRoom = false;
        {
            std::lock_guard lock(mutex_);
            const auto found = perClient_.find(connection->address);
            const std::size_t mine = found == perClient_.end() ? 0 : found->second;
            if (connection->perClient && mine >= limits_.maxConnectionsPerClient) {
                line = "refused connections from " + connection->address + ": more than " +
                       std::to_string(limits_.maxConnectionsPerClient) + " at once";
            } else if (open_ >= maxConnections_) {
                makeRoom = true;
            } else {
                admitted = true;
            }
        }
        // At the cap, a kept-alive connection waiting for its next request gives way: it costs
        // its client a new connection, where a refusal would cost a request.
        if (makeRoom && CloseAnIdleConnection()) {
            std::lock_guard lock(mutex_);
            if (open_ < maxConnections_) admitted = true;
        }
        if (makeRoom && !admitted) {
            line = "refused connections: more than " + std::to_string(maxConnections_) + " open at once";
        }
        if (admitted) {
            std::lock_guard lock(mutex_);
            if (connection->perClient) ++perClient_[connection->address];
            ++open_;
            connection->admitted = true;
            Watch(connection);
            return;
        }
        LogRefusal(connection->address, line);
        Refuse(connection, HeadRefusalReply(503, makeRoom ? "too many connections"
                                                          : "too many connections from this address"));
    }

    bool CloseAnIdleConnection() {
        std::shared_ptr<Connection> oldest;
        for (const auto& [fd, connection] : watched_) {
            if (connection->phase != Connection::Phase::Idle || connection->served == 0) continue;
            if (!oldest || connection->deadline < oldest->deadline) oldest = connection;
        }
        if (!oldest) return false;
        Drop(oldest);
        return true;
    }

    void LogRefusal(const std::string& address, const std::string& line) {
        {
            std::lock_guard lock(mutex_);
            ++refused_;
            const auto now = Clock::now();
            auto& last = lastRefusalLog_[address];
            if (last.time_since_epoch().count() != 0 && now - last < std::chrono::minutes(1)) return;
            last = now;
            if (lastRefusalLog_.size() > 4096) lastRefusalLog_.clear();
        }
        if (server_.log_) server_.log_(line);
    }

    // Said at once, without reading the request; what the client sent is drained briefly so that
    // it sees the reply rather than a reset connection.
    void Refuse(const std::shared_ptr<Connection>& connection, std::string reply) {
        if (refusing_ >= kMaxRefusing) {
            if (watched_.count(connection->fd) != 0) Unwatch(*connection);
            Close(*connection);
            return;
        }
        ++refusing_;
        connection->phase = Connection::Phase::Refusing;
        connection->out = std::move(reply);
        connection->outAt = 0;
        connection->deadline = Clock::now() + RefusalLinger;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        event.data.fd = connection->fd;
        if (watched_.count(connection->fd) != 0) {
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection->fd, &event);
        } else {
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, connection->fd, &event);
            watched_[connection->fd] = connection;
        }
        Linger(connection);
    }

    void Linger(const std::shared_ptr<Connection>& connection) {
        auto& c = *connection;
        while (c.outAt < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
            if (n <= 0) break;
            c.outAt += static_cast<std::size_t>(n);
        }
        if (c.outAt == c.out.size() && !c.out.empty()) {
            ::shutdown(c.fd, SHUT_WR);
            c.out.clear();
            epoll_event event{};
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.fd = c.fd;
            ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
        }
        char sink[4096];
        for (;;) {
            const ssize_t n = ::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                EndRefusal(connection);
            }
            return;
        }
    }

    void EndRefusal(const std::shared_ptr<Connection>& connection) {
        --refusing_;
        Drop(connection);
    }

    void Receive(const std::shared_ptr<Connection>& connection) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                connection->in.append(buffer, static_cast<std::size_t>(n));
                // Enough to decide: the head is complete, or too large, within what is here.
                if (connection->in.size() > limits_.head.maxBytes) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return Drop(connection);  // the client is gone, or the connection failed
        }
        Scan(connection);
    }

    void Scan(const std::shared_ptr<Connection>& connection) {
        if (connection->phase == Connection::Phase::Idle) {
            connection->phase = Connection::Phase::Head;
            connection->deadline = Clock::now() + limits_.headTimeout;
        }
        switch (connection->head.Scan(connection->in)) {
            case RequestHead::State::Incomplete:
                return;
            case RequestHead::State::Refused:
                return Refuse(connection,
                              HeadRefusalReply(connection->head.Status(), connection->head.Reason()));
            case RequestHead::State::Complete:
                break;
        }
        Unwatch(*connection);
        const bool urgent = IsHealthProbe(connection->in);
        pool_.Enqueue([this, connection] { server_.Serve(connection); }, urgent);
    }

    void Sweep() {
        const auto now = Clock::now();
        std::vector<std::shared_ptr<Connection>> overdue;
        for (const auto& [fd, connection] : watched_) {
            if (connection->deadline <= now) overdue.push_back(connection);
        }
        // An idle connection's time is up, a head is overdue, a refusal has been said.
        for (const auto& connection : overdue) {
            if (connection->phase == Connection::Phase::Refusing) {
                EndRefusal(connection);
            } else {
                Drop(connection);
            }
        }
    }

public:
    void SetMaxConnections(std::size_t max) { maxConnections_ = max; }

private:
    GuardedServer& server_;
    const ConnectionLimits& limits_;
    ElasticPool pool_;
    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::vector<int> accepted_;
    std::vector<std::shared_ptr<Connection>> returned_;
    bool stopping_ = false;
    bool finished_ = false;  // the watcher has ended
    std::unordered_map<std::string, std::size_t> perClient_;
    std::unordered_map<std::string, Clock::time_point> lastRefusalLog_;
    std::size_t open_ = 0;
    std::size_t refused_ = 0;
    std::size_t maxConnections_ = 4096;

    // The watcher's own.
    std::unordered_map<int, std::shared_ptr<Connection>> watched_;
    std::size_t refusing_ = 0;
};

namespace {

// What the process's limit on open files leaves for connections, beside the database, the
// media files and the listening socket.
std::size_t ConnectionsTheFileLimitAllows(std::size_t wanted) {
    constexpr std::size_t kReserved = 256;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return wanted;
    const auto available = static_cast<std::size_t>(files.rlim_cur);
    return std::min(wanted, available > 2 * kReserved ? available - kReserved : available / 2);
}

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
    // httplib owns and deletes the queue it gets from this factory, once its accept loop ends.
    new_task_queue = [this] {
        StartServing();
        return new HandOver([this] { StopServing(); });
    };
    // What the library writes into its Keep-Alive header; the loop below keeps to the same.
    set_keep_alive_max_count(limits_.keepAliveMaxCount);
    set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(limits_.keepAliveTimeout.count() / 1000)));
}

GuardedServer::~GuardedServer() {
    stop();
    StopServing();
}

void GuardedServer::StartServing() {
    std::lock_guard lock(mutex_);
    reactor_ = std::make_unique<Reactor>(*this);
    reactor_->SetMaxConnections(ConnectionsTheFileLimitAllows(limits_.maxConnections));
}

void GuardedServer::StopServing() {
    Reactor* reactor = nullptr;
    {
        std::lock_guard lock(mutex_);
        reactor = reactor_.get();
    }
    if (reactor == nullptr) return;
    // Not under the lock: the workers finishing their requests take it to hand their
    // connections back.
    reactor->Finish();
    std::lock_guard lock(mutex_);
    reactor_.reset();
}

std::string GuardedServer::ClientOf(const httplib::Request& request) const {
    if (trusted_.Empty()) return request.remote_addr;
    return trusted_.ClientOf(request.remote_addr, request.get_header_value("X-Forwarded-For"),
                             request.get_header_value("X-Real-IP"));
}

void GuardedServer::SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

void GuardedServer::BodyFollows() {
    if (currentStream != nullptr) currentStream->BodyFollows();
}

// Works for the request under way only, as the flag is cleared before each one.
void GuardedServer::CloseAfterReply() { closeAfterReply = true; }

std::size_t GuardedServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    return reactor_ ? reactor_->Open() : 0;
}

std::size_t GuardedServer::RefusedConnections() const {
    std::lock_guard lock(mutex_);
    return reactor_ ? reactor_->Refused() : 0;
}

std::size_t GuardedServer::Workers() const {
    std::lock_guard lock(mutex_);
    return reactor_ ? reactor_->Workers() : 0;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    // On the accept loop's thread (HandOver runs the job at once); the reactor exists from the
    // loop's start to its end.
    std::unique_lock lock(mutex_);
    if (!reactor_) {
        lock.unlock();
        ::close(sock);
        return false;
    }
    reactor_->Accepted(sock);
    return true;
}

namespace {

// How long a worker waits on its connection for the next request before it hands the connection
// back to the watcher. A client on a kept-alive connection usually sends its next request as soon
// as it has read the reply; catching it here saves two hand-overs between threads and two epoll
// changes a request (lesson GETs: 15 k -> 40 k a second), while a client that goes quiet holds
// the worker no longer than this.
constexpr auto NextRequestLinger = std::chrono::milliseconds(2);

// Reads what arrives on `fd` into `in` until `head` is complete or refused, the linger is over,
// or the client is gone; true only for a complete head.
bool NextHeadArrives(int fd, std::string& in, RequestHead& head) {
    head.Reset();
    const auto until = Clock::now() + NextRequestLinger;
    char buffer[16384];
    for (;;) {
        if (!in.empty()) {
            const auto state = head.Scan(in);
            if (state == RequestHead::State::Complete) return true;
            if (state == RequestHead::State::Refused) return false;  // the watcher says why
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        timespec wait{0, static_cast<long>(left.count()) * 1000};
        const int ready = ::ppoll(&p, 1, &wait, nullptr);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) return false;  // gone or failed: the watcher finds out and closes it
        in.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

void GuardedServer::Serve(const std::shared_ptr<Connection>& connection) {
    Connection& c = *connection;
    ++underWay_;
    struct Done {
        std::atomic<std::size_t>& count;
        ~Done() { --count; }
    } done{underWay_};
    for (;;) {
        const std::size_t headLength = c.head.Length();
        DeadlineStream stream(c.fd, limits_, std::move(c.in), headLength);
        c.in.clear();
        currentStream = &stream;
        closeAfterReply = false;
        bool closed = false;
        ++c.served;
        const bool last = c.served >= std::max<std::size_t>(1, limits_.keepAliveMaxCount) || draining_;
        bool served = process_request(stream, last, closed, nullptr);
        served = stream.Flush() && served;
        currentStream = nullptr;
        // The request and its reply are freed by now.
        if (stream.Written() >= LargeReply && !trimming.exchange(true)) {
            ::malloc_trim(0);
            trimming = false;
        }
        const bool again =
            served && !closed && !closeAfterReply && !stream.Broken() && !last && svr_sock_ != INVALID_SOCKET;
        closeAfterReply = false;
        if (again) {
            c.in = stream.TakeUnread();
            if (NextHeadArrives(c.fd, c.in, c.head)) continue;
        }
        std::lock_guard lock(mutex_);
        if (again && reactor_) {
            reactor_->Returned(connection);
        } else if (reactor_) {
            reactor_->Close(c);
        } else {
            ::shutdown(c.fd, SHUT_RDWR);
            ::close(c.fd);
            c.fd = -1;
        }
        return;
    }
}

// ---- the pool

struct ElasticPool::State {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable ended;
    std::deque<std::function<void()>> jobs;
    std::size_t min = 1;
    std::size_t max = 1;
    std::size_t reserve = 0;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool stopping = false;
};

namespace {
constexpr auto IdleEnd = std::chrono::seconds(30);
}  // namespace

ElasticPool::ElasticPool(std::size_t min, std::size_t max, std::size_t reserve)
    : state_(std::make_shared<State>()) {
    state_->min = min;
    state_->max = std::max(min, max);
    state_->reserve = reserve;
    std::lock_guard lock(state_->mutex);
    for (std::size_t i = 0; i < min; ++i) {
        ++state_->threads;
        std::thread([s = state_] { Work(s); }).detach();
    }
}

ElasticPool::~ElasticPool() { shutdown(); }

void ElasticPool::enqueue(std::function<void()> fn) { Enqueue(std::move(fn), false); }

void ElasticPool::Enqueue(std::function<void()> fn, bool urgent) {
    std::lock_guard lock(state_->mutex);
    if (urgent) {
        state_->jobs.push_front(std::move(fn));
    } else {
        state_->jobs.push_back(std::move(fn));
    }
    const std::size_t ceiling = state_->max + (urgent ? state_->reserve : 0);
    if (state_->jobs.size() > state_->idle && state_->threads < ceiling) {
        try {
            std::thread([s = state_] { Work(s); }).detach();
            ++state_->threads;
        } catch (const std::system_error&) {
            // No thread to be had: the job waits for a worker like in a fixed pool.
        }
    }
    state_->work.notify_one();
}

// Must not be called from a job, whose own thread would be among those waited for. A second call,
// such as the destructor's, finds no threads and returns at once.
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
            // Not woken means that the wait ran out with no job queued, so a worker that leaves
            // here abandons nothing. The count is checked under the lock: with a minimum of 2 and
            // 3 idle workers, only the first to time out ends.
            const bool surplus = !woken && s->threads > s->min;
            if (surplus || (s->jobs.empty() && s->stopping)) {
                --s->threads;
                s->ended.notify_all();
                return;
            }
            // Reached when a worker within the minimum timed out: it waits again.
            if (s->jobs.empty()) continue;
            job = std::move(s->jobs.front());
            s->jobs.pop_front();
        }
        // Runs without the lock, so other workers can take jobs and enqueue does not wait for this
        // one.
        job();
    }
}

}  // namespace quillora::services
