/*
 * Tests how a second launch passes its link over a Unix socket to the app already running, and who
 * may own the socket file. The server does its work when polled, so WhilePolling runs the blocking
 * client on another thread and polls on the test's own. HandOverDeepLink is the normal client; Raw
 * sends arbitrary bytes to reach the protocol's refusals. Accepted links collect in `received`,
 * which the tests read after the client has finished. The remaining tests cover stale, foreign and
 * replaced files at the path, the choice of folder and the rules for links.
 */
#include "desktop/deep_link_socket.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;

class DeepLinkSocketTest : public ::testing::Test {
protected:
    DeepLinkSocketTest() { chmod(dir.Path().c_str(), 0700); }

    // The callback captures the fixture, so the server must not outlive it; the tests keep it in a
    // local variable. A failed start is reported with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    std::unique_ptr<DeepLinkServer> Listen() {
        std::string error;
        auto server = DeepLinkServer::Listen(
            path, [this](const std::string& url) { received.push_back(url); }, error);
        EXPECT_TRUE(server) << error;
        return server;
    }

    // Runs `client` on its own thread while the server is polled here, as the frame loop does.
    template <class F>
    auto WhilePolling(DeepLinkServer& server, F client) {
        // The async policy is needed: a deferred client would not start until get(), when nobody
        // polls any more.
        auto result = std::async(std::launch::async, client);
        // Longer than the 3 seconds Raw waits for an answer, so an unanswered Raw client gives up
        // while polling still goes on.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // The wait of 5 ms also paces the loop, so it does not spin.
        while (result.wait_for(5ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            server.Poll();
        }
        // The client may have finished after the last Poll in the loop; this one takes in what it
        // left behind.
        server.Poll();
        return result.get();
    }

    // A raw client: sends `bytes` and returns the answer line (or what came before EOF).
    std::string Raw(const std::string& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is never written, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return "no connection";
        }
        // If the server has already closed the connection, as it may after an overlong line, send
        // fails with an error instead of SIGPIPE ending the test program.
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);  // all said: the server sees the end of what this client sends
        timeval timeout{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string answer;
        char chunk[256];
        // An answer may come in pieces, so they are joined until recv gives 0 at the end or -1 on
        // a timeout or error.
        ssize_t n;
        while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<std::size_t>(n));
        close(fd);
        return answer;
    }

    // Must stay above `path`, whose initializer uses it; members are initialized in order of
    // declaration.
    testing::TempDir dir;
    std::filesystem::path path = dir.Path() / "quillora-deeplink.sock";
    std::vector<std::string> received;
};

TEST_F(DeepLinkSocketTest, ASecondLaunchHandsItsLinkToTheRunningApp) {
    auto server = Listen();
    const std::string link = "quillora://open?LessonId=L7&token=abc";
    std::string answer;
    const HandOver result = WhilePolling(*server, [&] { return HandOverDeepLink(path, link, answer); });
    EXPECT_EQ(result, HandOver::Delivered);
    // HandOverDeepLink returns the answer without its line end; Raw sees the same answer as
    // "ok\n".
    EXPECT_EQ(answer, "ok");
    EXPECT_EQ(received, (std::vector<std::string>{link}));
}

TEST_F(DeepLinkSocketTest, TheSocketIsOnlyForThisUser) {
    auto server = Listen();
    struct stat st {};
    // lstat does not follow a symbolic link, so the checks apply to the entry at the path itself.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(DeepLinkSocketTest, OnlyTheDeepLinkOperationIsAccepted) {
    auto server = Listen();
    // The operation is matched with its case, and a link may be neither empty nor hold control
    // bytes. The literal after \x01 is split because "\x01b" would be read as the single byte
    // 0x1b. The overlong request has no newline, so its length alone brings the refusal.
    const std::array<std::pair<std::string, std::string>, 6> cases = {{
        {"quit\n", "error unknown operation\n"},
        {"OPEN-URL quillora://x\n", "error unknown operation\n"},
        {"open-url \n", "error unusable link\n"},
        {"open-url a\x01"
         "b\n",
         "error unusable link\n"},
        {std::string(DeepLinkServer::MaxLine + 10, 'x'), "error line too long\n"},
        {"open-url quillora://open?LessonId=L1\r\n", "ok\n"},
    }};
    for (const auto& [request, expected] : cases) {
        // The init capture copies the request, since a structured binding cannot be captured
        // directly before C++20.
        EXPECT_EQ(WhilePolling(*server, [&, r = request] { return Raw(r); }), expected)
            << request.substr(0, 40);
    }
    // Only the last case reaches the callback, and the "\r" before the newline is not part of the
    // link.
    EXPECT_EQ(received, (std::vector<std::string>{"quillora://open?LessonId=L1"}));
}

TEST_F(DeepLinkSocketTest, AClientThatHangsUpEarlyChangesNothing) {
    auto server = Listen();
    // The link is a good one; only the newline is missing. An unfinished line may be a cut-off
    // link, so it is neither delivered nor answered.
    EXPECT_EQ(WhilePolling(*server, [&] { return Raw("open-url quillora://open?LessonId=L1"); }), "");
    EXPECT_TRUE(received.empty());
}

TEST_F(DeepLinkSocketTest, ASecondServerIsRefusedWhileTheFirstRuns) {
    auto first = Listen();
    std::string error;
    // The first server is not polled in this test, so it must be recognized as running without
    // sending any answer.
    auto second = DeepLinkServer::Listen(
        path, [](const std::string&) {}, error);
    EXPECT_FALSE(second);
    EXPECT_NE(error.find("another app"), std::string::npos) << error;
    EXPECT_TRUE(DeepLinkListenerRunning(path));
}

TEST_F(DeepLinkSocketTest, ASocketLeftByAnEndedAppIsReplaced) {
    {
        // A socket file nobody listens on any more: bound, then the process "died".
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing a bound socket does not remove its file. Connecting to it is then refused, which
        // tells it from a live server.
        close(fd);
    }
    EXPECT_FALSE(DeepLinkListenerRunning(path));
    std::string answer;
    EXPECT_EQ(HandOverDeepLink(path, "quillora://x", answer), HandOver::NoRunningApp);
    // bind fails on a path that exists, so Listen has to clear the leftover file away first.
    auto server = Listen();
    EXPECT_TRUE(DeepLinkListenerRunning(path));
}

TEST_F(DeepLinkSocketTest, AFileThatIsNoSocketIsLeftAlone) {
    std::ofstream(path) << "mine";
    std::string error;
    EXPECT_FALSE(DeepLinkServer::Listen(
        path, [](const std::string&) {}, error));
    // The path is taken here too, but Listen may replace only a socket; a user's file has to
    // survive the failed start.
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(DeepLinkSocketTest, ClosingRemovesOnlyItsOwnSocket) {
    auto first = Listen();
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    auto older = Listen();
    // The older server keeps its open socket although its file is gone, and the newer one can bind
    // a new file at the same path. On closing, the older must notice that this file is not its
    // own.
    std::filesystem::remove(path);
    auto newer = Listen();
    older.reset();
    EXPECT_TRUE(DeepLinkListenerRunning(path)) << "the older app took the newer app's socket with it";
}

TEST_F(DeepLinkSocketTest, WithoutARunningAppNothingIsHandedOver) {
    std::string answer;
    EXPECT_EQ(HandOverDeepLink(path, "quillora://open?LessonId=L1", answer), HandOver::NoRunningApp);
}

TEST(DeepLinkSocketPath, UsesTheRuntimeFolderOnlyWhenItIsPrivate) {
    testing::TempDir runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards `saved`
    // only tells whether the variable was set.
    const std::string keep = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    std::string error;

    chmod(runtime.Path().c_str(), 0700);
    EXPECT_EQ(DeepLinkSocketPath(error), runtime.Path() / "quillora-deeplink.sock") << error;

    // With access for everyone the runtime folder is passed over for a folder named after the user
    // id, which must itself have mode 0700.
    chmod(runtime.Path().c_str(), 0777);
    const std::filesystem::path fallback = DeepLinkSocketPath(error);
    EXPECT_EQ(fallback.parent_path(), "/tmp/quillora-" + std::to_string(getuid())) << error;
    struct stat st {};
    ASSERT_EQ(stat(fallback.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An unset variable is not the same as an empty one, so it is removed again rather than set to
    // "".
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(DeepLink, AcceptableLinks) {
    EXPECT_TRUE(AcceptableDeepLink("quillora://open?LessonId=L1&token=a b"));
    EXPECT_TRUE(AcceptableDeepLink("quillora://open?LessonId=課程"));
    EXPECT_FALSE(AcceptableDeepLink(""));
    // The newline would end the request early and turn the rest into a second line.
    EXPECT_FALSE(AcceptableDeepLink("quillora://a\nopen-url b"));
    // The length 3 is given because the string would otherwise end at the zero byte and be just
    // "a".
    EXPECT_FALSE(AcceptableDeepLink(std::string("a\0b", 3)));
    // A link as long as a whole line leaves no room for "open-url " in front of it.
    EXPECT_FALSE(AcceptableDeepLink(std::string(DeepLinkServer::MaxLine, 'a')));
}

}  // namespace
}  // namespace quillora
