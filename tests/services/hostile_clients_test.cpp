// Clients that are slow on purpose, bodies that never end, and tokens that are not checked
// until too late: none of them holds the service or its memory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/service_fixture.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::services::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillora::testing::ConnectFrom;
using quillora::testing::KeepSendBufferSmall;
using quillora::testing::Send;
using quillora::testing::StatusOf;

// What the server says on `fd` within `limit`, until it closes; `closed` tells whether it did.
std::string ReadReply(int fd, std::chrono::milliseconds limit, bool* closed = nullptr) {
    std::string out;
    const auto until = Clock::now() + limit;
    if (closed != nullptr) *closed = false;
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// Connections that trickle one byte of a request head every 200 ms and keep going.
class Tricklers {
public:
    Tricklers(int port, const std::vector<std::string>& sources, int perSource) {
        for (const auto& source : sources) {
            for (int i = 0; i < perSource; ++i) {
                const int fd = ConnectFrom(source, port);
                if (fd >= 0) fds_.push_back(fd);
            }
        }
        thread_ = std::thread([this] {
            const std::string head =
                "GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
            std::size_t at = 0;
            while (!stop_) {
                const char byte = at < head.size() ? head[at] : 'a';
                ++at;
                for (const int fd : fds_) ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) ::close(fd);
    }
    std::size_t Count() const { return fds_.size(); }
    // How many the server has closed by now.
    std::size_t Closed() const {
        std::size_t closed = 0;
        for (const int fd : fds_) {
            // An end, an error or a reply (a 400 for the head cut short): the server is done.
            pollfd p{fd, POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 0) > 0 &&
                (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || errno != EAGAIN))
                ++closed;
        }
        return closed;
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<std::string> Sources(int first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back("127.0.0." + std::to_string(first + i));
    return out;
}

class HostileClients : public ServiceTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServiceTest::Options();
        options.maxBodyBytes = 1u << 20;
        options.limits.headTimeout = 4s;
        options.limits.bodyTimeout = 3s;
        return options;
    }
    std::string RecordHead(const std::string& token, const std::string& length) const {
        return "POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "X-HTTP-Method-Override: POST\r\nAuthorization: Bearer " +
               token + "\r\nContent-Type: application/json\r\n" + length + "\r\n";
    }
};

// 200 connections sending a byte now and then (a service of 64 workers used to give each of
// them one, for good) while a learner's requests come in: those are answered at once, while
// every slow one is still open; the slow ones are cut when their head is overdue.
TEST_F(HostileClients, TwoHundredSlowConnectionsDoNotKeepOthersWaiting) {
    const int port = Service().Port();
    Tricklers slow(port, Sources(2, 8), 25);
    ASSERT_EQ(slow.Count(), 200u) << "cannot connect from 127.0.0.2-9";
    std::this_thread::sleep_for(500ms);
    auto client = Service().Client();
    client.set_read_timeout(2, 0);
    client.set_connection_timeout(2, 0);
    for (int i = 0; i < 20; ++i) {
        const auto reply = client.Get("/SarvettoAPI/api/Lesson/L101", Service().DemoHeaders());
        ASSERT_TRUE(reply) << "request " << i << " was kept waiting";
        EXPECT_EQ(reply->status, 200);
    }
    EXPECT_EQ(slow.Closed(), 0u) << "the learner's requests were answered only as slow ones were cut";
    // Their heads are overdue after 4 s: every slow connection is closed by the server.
    const auto until = Clock::now() + 10s;
    while (slow.Closed() < slow.Count() && Clock::now() < until) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(slow.Closed(), slow.Count());
}

TEST_F(HostileClients, OneAddressHoldsOnlySoManyConnections) {
    service_.reset();
    ServerOptions options = Options();
    options.limits.maxConnectionsPerClient = 4;
    service_ = std::make_unique<RunningService>(options);
    ASSERT_TRUE(Service().Started());
    const int port = Service().Port();
    Tricklers held(port, {"127.0.0.3"}, 4);
    ASSERT_EQ(held.Count(), 4u);
    const auto until = Clock::now() + 5s;
    while (Service().Server().OpenConnections() < 4 && Clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(Service().Server().OpenConnections(), 4u);

    const int extra = ConnectFrom("127.0.0.3", port);
    ASSERT_GE(extra, 0);
    ASSERT_TRUE(Send(extra, "GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string refused = ReadReply(extra, 3s);
    ::close(extra);
    EXPECT_EQ(StatusOf(refused), 503) << refused;
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused;

    // Another address is served as usual.
    const int other = ConnectFrom("127.0.0.4", port);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(Send(other, "GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                                Service().DemoToken() + "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(ReadReply(other, 3s)), 200);
    ::close(other);
    const auto lines = Service().LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("refused connections from 127.0.0.3") != std::string::npos;
    }));
}

// A head or a body that takes too long is cut, however steadily its bytes come.
TEST_F(HostileClients, AnOverdueHeadOrBodyIsCut) {
    struct Case {
        const char* name;
        std::string start;
    };
    const Case cases[] = {
        {"head", "GET /SarvettoAPI/api/Lesson/L101 HTTP/1.1\r\nHost: x\r\nX-Slow: "},
        {"body", RecordHead(Service().DemoToken(), "Content-Length: 100000\r\n") + "{\"text\":\""},
    };
    for (const Case& c : cases) {
        const int fd = ConnectFrom("127.0.0.5", Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, c.start));
        const auto started = Clock::now();
        bool closed = false;
        while (!closed && Clock::now() - started < 10s) {
            Send(fd, "a");
            ReadReply(fd, 200ms, &closed);
        }
        ::close(fd);
        EXPECT_TRUE(closed) << c.name << " still open after 10 s";
        EXPECT_LT(Clock::now() - started, 8s) << c.name;
    }
}

// Without a valid token the lesson service reads no body at all: the refusal comes as soon as
// the head is in, chunked or not.
TEST_F(HostileClients, TheTokenIsCheckedBeforeAnyBodyIsRead) {
    for (const std::string length : {"Transfer-Encoding: chunked\r\n", "Content-Length: 900000\r\n"}) {
        const int fd = ConnectFrom("127.0.0.6", Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, RecordHead("not-a-token", length)));
        bool closed = false;
        const std::string reply = ReadReply(fd, 3s, &closed);
        ::close(fd);
        EXPECT_EQ(StatusOf(reply), 401) << length << reply;
        EXPECT_NE(reply.find("WWW-Authenticate: Bearer"), std::string::npos) << reply;
        EXPECT_TRUE(closed) << "the unread body cannot be taken for the next request";
    }
}

// A chunked body is counted as it arrives: the service stops reading near the limit instead of
// taking in everything first.
TEST_F(HostileClients, AChunkedBodyStopsAtTheLimit) {
    const int fd = ConnectFrom("127.0.0.7", Service().Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(KeepSendBufferSmall(fd));
    ASSERT_TRUE(Send(fd, RecordHead(Service().DemoToken(), "Transfer-Encoding: chunked\r\n")));
    const std::string chunk(64 << 10, ' ');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    std::size_t sent = 0;
    std::string reply;
    // Up to 64 MiB, unless the server stops it first (the limit is 1 MiB).
    while (sent < (64u << 20)) {
        if (!Send(fd, size + chunk + "\r\n")) break;
        sent += chunk.size();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            reply = ReadReply(fd, 1s);
            break;
        }
    }
    ::close(fd);
    EXPECT_LT(sent, 8u << 20) << "the server read on and on";
    if (!reply.empty()) {
        EXPECT_GE(StatusOf(reply), 400) << reply;
    }
    auto client = Service().Client();
    const auto list = client.Get("/SarvettoAPI/api/Learner/Records", Service().DemoHeaders());
    ASSERT_TRUE(list);
    EXPECT_TRUE(nlohmann::json::parse(list->body)["data"].empty());
}

// A compressed body would be inflated as it is read, far past any limit on its size.
TEST_F(HostileClients, CompressedBodiesAreRefusedUnread) {
    const int fd = ConnectFrom("127.0.0.8", Service().Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(
        Send(fd, RecordHead(Service().DemoToken(), "Content-Encoding: gzip\r\nContent-Length: 500\r\n")));
    const std::string reply = ReadReply(fd, 3s);
    ::close(fd);
    EXPECT_EQ(StatusOf(reply), 415) << reply;
}

}  // namespace
}  // namespace quillora::services::testing
