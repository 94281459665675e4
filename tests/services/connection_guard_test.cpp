// Request heads that never end, lengths that are not numbers, connections that sit idle and a
// pool with every worker taken: the service still answers its learners and its prober.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services/request_head.hpp"
#include "tests/services/service_fixture.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::services::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using namespace quillora::testing;

std::string Get(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

TEST(RequestHead, EndsWhereTheLibraryEndsIt) {
    RequestHead head;
    const std::string request = "GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\nbody";
    // A byte at a time, as a slow client sends it.
    for (std::size_t i = 1; i < request.size(); ++i) {
        const auto state = head.Scan(std::string_view(request).substr(0, i));
        if (state != RequestHead::State::Incomplete) break;
    }
    ASSERT_EQ(head.Current(), RequestHead::State::Complete);
    EXPECT_EQ(head.Length(), request.size() - 4);
}

TEST(RequestHead, RefusesWhatIsOverItsLimits) {
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    std::string lines = "GET / HTTP/1.1\r\n";
    for (int i = 0; i < 99; ++i) lines += "A: b\r\n";
    struct Case {
        const char* name;
        std::string head;
        int status;  // 0: accepted
    };
    std::string big = "GET / HTTP/1.1\r\n";
    while (big.size() < (64u << 10)) big += line;
    const Case cases[] = {
        {"100 lines", lines + "\r\n", 0},
        {"101 lines", lines + "A: b\r\n\r\n", 431},
        {"101 lines of bare line feeds", "GET / HTTP/1.1\r\n" + std::string(100, '\n') + "\r\n", 431},
        {"over 64 KiB", big + "\r\n", 431},
        {"over 64 KiB, unfinished", big, 431},
        {"Content-Length -1", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"Content-Length +99999999999", "POST / HTTP/1.1\r\nContent-Length: +99999999999\r\n\r\n", 400},
        {"Content-Length 0x100", "POST / HTTP/1.1\r\ncontent-length: 0x100\r\n\r\n", 400},
        {"Content-Length empty", "POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
        {"Content-Length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
         400},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"the same length twice", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length:  5 \r\n\r\n", 0},
        {"a length the library skips", "POST / HTTP/1.1\r\nContent-Length: -1\n\r\n", 0},
    };
    for (const Case& c : cases) {
        RequestHead head;
        const auto state = head.Scan(c.head);
        if (c.status == 0) {
            EXPECT_EQ(state, RequestHead::State::Complete) << c.name;
        } else {
            EXPECT_EQ(state, RequestHead::State::Refused) << c.name;
            EXPECT_EQ(head.Status(), c.status) << c.name << ": " << head.Reason();
        }
    }
}

class ConnectionGuard : public ServiceTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServiceTest::Options();
        options.threads = 2;
        options.limits.maxThreads = 4;
        options.limits.keepAliveTimeout = 20s;
        options.limits.bodyTimeout = 15s;
        return options;
    }
    void Restart(const ServerOptions& options) {
        service_.reset();
        service_ = std::make_unique<RunningService>(options);
        ASSERT_TRUE(service_->Started());
    }
};

// One connection pouring header lines used to make the service hold every line: the head is cut
// at 64 KiB with 431 as soon as that much is in, and the memory stays where it was.
TEST_F(ConnectionGuard, AHeadOverItsLimitIsRefusedAsItArrives) {
    const int fd = ConnectFrom("127.0.0.2", Service().Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(KeepSendBufferSmall(fd));
    ASSERT_TRUE(Send(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\n"));
    const std::string line = "X-Filler: " + std::string(4000, 'a') + "\r\n";
    std::size_t sent = 0;
    std::string reply;
    while (sent < (8u << 20)) {
        if (!Send(fd, line)) break;
        sent += line.size();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;
    }
    reply = ReplyOn(fd, 3s);
    ::close(fd);
    EXPECT_EQ(StatusOf(reply), 431) << reply.substr(0, 200);
    EXPECT_LT(sent, 1u << 20) << "the server read on";
}

TEST_F(ConnectionGuard, ALengthThatIsNotANumberIsRefusedAtOnce) {
    for (const std::string value : {"-1", "+99999999999", "0x100"}) {
        const auto started = Clock::now();
        const auto reply = SendRaw(Service().Port(),
                                   "POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\n"
                                   "Host: x\r\nAuthorization: Bearer " +
                                       Service().DemoToken() + "\r\nContent-Length: " + value + "\r\n\r\n",
                                   10);
        EXPECT_EQ(reply.status, 400) << value;
        EXPECT_LT(Clock::now() - started, 1s) << value << " waited for a body";
    }
}

// Kept-alive connections between requests hold no worker: with 4 workers at most and 40
// connections waiting for their next request, a newcomer is answered at once.
TEST_F(ConnectionGuard, IdleKeptAliveConnectionsHoldNoWorker) {
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        const int fd = ConnectFrom("127.0.0.3", Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, Get("/index.asp")));
        EXPECT_EQ(StatusOf(ReplyOn(fd, 3s)), 200) << i;
        idle.push_back(fd);
    }
    const auto started = Clock::now();
    const auto reply = SendRaw(Service().Port(), Get("/healthz", "Connection: close\r\n"), 10);
    EXPECT_EQ(reply.status, 200);
    EXPECT_LT(Clock::now() - started, 1s);
    for (const int fd : idle) ::close(fd);
}

// Every worker is taken by a body that does not come; the prober is still answered at once.
TEST_F(ConnectionGuard, TheHealthProbeIsAnsweredWhileEveryWorkerIsTaken) {
    std::vector<int> held;
    for (int i = 0; i < 6; ++i) {
        const int fd = ConnectFrom("127.0.0.4", Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd,
                         "POST /SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS HTTP/1.1\r\nHost: x\r\n"
                         "Authorization: Bearer " +
                             Service().DemoToken() + "\r\nContent-Length: 1000\r\n\r\n{"));
        held.push_back(fd);
    }
    std::this_thread::sleep_for(300ms);
    const auto started = Clock::now();
    const auto reply = SendRaw(Service().Port(), Get("/healthz", "Connection: close\r\n"), 10);
    EXPECT_EQ(reply.status, 200);
    EXPECT_LT(Clock::now() - started, 1s);
    for (const int fd : held) ::close(fd);
}

// At the cap on all connections a kept-alive connection waiting for its next request gives way;
// when none is idle, the newcomer is refused with 503 at once.
TEST_F(ConnectionGuard, TheCapOnAllConnectionsClosesIdleOnesFirst) {
    ServerOptions options = Options();
    options.limits.maxConnections = 6;
    Restart(options);
    std::vector<int> idle;
    for (int i = 0; i < 6; ++i) {
        const int fd = ConnectFrom("127.0.0." + std::to_string(10 + i), Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, Get("/index.asp")));
        ASSERT_EQ(StatusOf(ReplyOn(fd, 3s)), 200);
        idle.push_back(fd);
    }
    // A worker hands its connection back to the watcher just after the reply.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SendRaw(Service().Port(), Get("/healthz", "Connection: close\r\n"), 5).status, 200);
    std::this_thread::sleep_for(300ms);

    // Six heads under way: nothing left to give way.
    std::vector<int> slow;
    for (int i = 0; i < 6; ++i) {
        const int fd = ConnectFrom("127.0.0." + std::to_string(20 + i), Service().Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, "GET /healthz HTTP/1.1\r\nX-Slow: "));
        slow.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);
    const auto reply = SendRaw(Service().Port(), Get("/healthz", "Connection: close\r\n"), 5);
    EXPECT_EQ(reply.status, 503) << reply.head;
    EXPECT_NE(reply.head.find("Retry-After: "), std::string::npos) << reply.head;
    for (const int fd : idle) ::close(fd);
    for (const int fd : slow) ::close(fd);
}

}  // namespace
}  // namespace quillora::services::testing
