// What one client can make the scorer do: recordings no longer than the setting, a body counted
// as it arrives, a bounded number of scorings at once in all and per client address, and 503
// with Retry-After beyond that.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "services/scorer/ers_routes.hpp"
#include "services/scorer/wav_file.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::scorer {
namespace {

using namespace std::chrono_literals;
using quillora::testing::ConnectFrom;
using quillora::testing::KeepSendBufferSmall;
using quillora::testing::Send;
using quillora::testing::StatusOf;

// The reply on `fd`, read until the server closes or `limit` passes.
std::string Reply(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.find("\r\n\r\n") != std::string::npos) {
            const auto at = out.find("Content-Length: ");
            if (at != std::string::npos &&
                out.size() >= out.find("\r\n\r\n") + 4 + std::stoul(out.substr(at + 16)))
                break;
        }
    }
    return out;
}

std::string Head(std::size_t length, const std::string& encoding = "Content-Length") {
    return "POST /api/ERS?stext=five+five HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           encoding + (encoding == "Content-Length" ? ": " + std::to_string(length) : ": chunked") +
           "\r\n\r\n";
}

class ErsLimits : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dataDir_ = std::filesystem::temp_directory_path() / ("quillora_ers_limits_" + MediaStore::NewId());
        std::string error;
        service_ = CreateErsService({dataDir_, "http://quillora.test/", nullptr}, &error);
        ASSERT_TRUE(service_) << error;
        server_ = std::make_unique<httplib::Server>();
        ErsRouteLimits limits;
        limits.maxSeconds = 60;
        limits.maxBodyBytes = 4u << 20;
        limits.maxQueued = 2;
        limits.maxPerClient = 1;
        limits.retryAfterSeconds = 3;
        MountErsRoutes(*server_, *service_, limits);
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(1ms);
    }
    static void TearDownTestSuite() {
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
        service_.reset();
        std::filesystem::remove_all(dataDir_);
    }
    static std::string Post(const std::string& source, const std::string& body) {
        const int fd = ConnectFrom(source, port_);
        EXPECT_GE(fd, 0) << source;
        Send(fd, Head(body.size()) + body);
        std::string reply = Reply(fd, 60s);
        ::close(fd);
        return reply;
    }

    static inline std::filesystem::path dataDir_;
    static inline std::unique_ptr<ErsService> service_;
    static inline std::unique_ptr<httplib::Server> server_;
    static inline std::thread thread_;
    static inline int port_ = 0;
};

// Sixteen ten-minute noise files once took the scorer's cores for minutes: a recording longer
// than the setting is refused before any decoding.
TEST_F(ErsLimits, ARecordingLongerThanTheSettingIsRefusedUnscored) {
    const auto started = std::chrono::steady_clock::now();
    const std::string reply =
        Post("127.0.0.1", EncodeWav({std::vector<std::int16_t>(std::size_t{8000} * 61, 1000), 8000}));
    EXPECT_EQ(StatusOf(reply), 400) << reply;
    EXPECT_NE(reply.find("longer than 60 s"), std::string::npos) << reply;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "the recording was scored first";
    // Within the setting, a recording is scored as before.
    const std::string scored = Post("127.0.0.1", testing::ReadCorpusFile("human-cards-004.wav"));
    EXPECT_EQ(StatusOf(scored), 200) << scored.substr(0, 300);
}

// A chunked body is counted as it arrives, against the same limit.
TEST_F(ErsLimits, AChunkedBodyStopsAtTheLimit) {
    const int fd = ConnectFrom("127.0.0.2", port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(KeepSendBufferSmall(fd));
    ASSERT_TRUE(Send(fd, Head(0, "Transfer-Encoding")));
    const std::string chunk(256 << 10, '\0');
    std::size_t sent = 0;
    std::string reply;
    while (sent < (64u << 20)) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        if (!Send(fd, size + chunk + "\r\n")) break;
        sent += chunk.size();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;
    }
    reply = Reply(fd, 2s);
    ::close(fd);
    EXPECT_LT(sent, 16u << 20) << "the scorer read on and on";
    EXPECT_EQ(StatusOf(reply), 400) << reply;
}

// A recording of about `seconds`: the corpus clip over and over, so that scoring it takes a while.
std::string LongRecording(double seconds) {
    const auto clip = ParseStrictPcm16Wav(testing::ReadCorpusFile("human-cards-004.wav"), nullptr);
    PcmAudio audio{{}, clip->sampleRate};
    while (static_cast<double>(audio.samples.size()) < seconds * clip->sampleRate)
        audio.samples.insert(audio.samples.end(), clip->samples.begin(), clip->samples.end());
    return EncodeWav(audio);
}

// While one client's scoring is under way, a second from the same address is turned away at once
// with Retry-After; another address still gets in, until the queue is full for everyone.
TEST_F(ErsLimits, ScoringsAreBoundedPerClientAndInAll) {
    const std::string wav = LongRecording(50);
    const auto start = [&](const std::string& source) {
        const int fd = ConnectFrom(source, port_);
        EXPECT_GE(fd, 0) << source;
        EXPECT_TRUE(Send(fd, Head(wav.size()) + wav));
        return fd;
    };
    const int first = start("127.0.0.3");
    std::this_thread::sleep_for(200ms);
    const std::string same = Post("127.0.0.3", wav);
    EXPECT_EQ(StatusOf(same), 503) << same.substr(0, 300);
    EXPECT_NE(same.find("Retry-After: 3"), std::string::npos) << same;

    const int second = start("127.0.0.4");
    std::this_thread::sleep_for(200ms);
    // Two under way: the queue is full, for any address.
    const std::string full = Post("127.0.0.5", wav);
    EXPECT_EQ(StatusOf(full), 503) << full.substr(0, 300);

    // Both finish; then there is room again.
    EXPECT_EQ(StatusOf(Reply(first, 60s)), 200);
    EXPECT_EQ(StatusOf(Reply(second, 60s)), 200);
    ::close(first);
    ::close(second);
    EXPECT_EQ(StatusOf(Post("127.0.0.3", testing::ReadCorpusFile("human-cards-004.wav"))), 200);
}

// Bodies that do not come (a byte now and then, no work at all) once took every place of their
// address, and of the queue: a place is taken only once the body is in.
TEST_F(ErsLimits, BodiesStillArrivingTakeNoPlaceInTheQueue) {
    const std::string wav = testing::ReadCorpusFile("human-cards-004.wav");
    std::vector<int> slow;
    for (const char* source : {"127.0.0.6", "127.0.0.6", "127.0.0.7"}) {
        const int fd = ConnectFrom(source, port_);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Send(fd, Head(wav.size()) + wav.substr(0, 100)));
        slow.push_back(fd);
    }
    std::this_thread::sleep_for(200ms);
    const std::string scored = Post("127.0.0.6", wav);
    EXPECT_EQ(StatusOf(scored), 200) << scored.substr(0, 300);
    for (const int fd : slow) ::close(fd);
}

// 100 ranges of "0-" in 305 bytes on a kept recording once made a reply of 100 times its size in
// memory: the file is streamed, one part at most.
TEST_F(ErsLimits, AKeptRecordingIsServedOnePartAtMost) {
    const std::string wav = testing::ReadCorpusFile("human-cards-004.wav");
    const std::string scored = Post("127.0.0.8", wav);
    ASSERT_EQ(StatusOf(scored), 200) << scored.substr(0, 300);
    const auto reply = nlohmann::json::parse(scored.substr(scored.find("\r\n\r\n") + 4));
    const std::string url = reply["AudioUrl"];
    const std::string path = url.substr(url.find("/api/ERS/media/"));
    const auto get = [&](const std::string& range) {
        const int fd = ConnectFrom("127.0.0.8", port_);
        Send(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\nConnection: close\r\n\r\n");
        std::string out = Reply(fd, 10s);
        ::close(fd);
        return out;
    };
    std::string many = "bytes=0-";
    for (int i = 0; i < 99; ++i) many += ",0-";
    EXPECT_EQ(StatusOf(get(many)), 416);
    const std::string part = get("bytes=4-11");
    EXPECT_EQ(StatusOf(part), 206) << part.substr(0, 300);
    EXPECT_EQ(part.substr(part.find("\r\n\r\n") + 4), wav.substr(4, 8));
}

// A sentence of 1200 words against 59 s of speech cost 26 s of a core: at most 6 words a second
// of the recording and 10 more are scored.
TEST_F(ErsLimits, ASentenceLongerThanTheRecordingCanHoldIsRefusedUnscored) {
    const std::string wav = testing::ReadCorpusFile("human-cards-004.wav");
    const double seconds = ParseStrictPcm16Wav(wav, nullptr)->Seconds();
    const auto words = [](std::size_t n) {
        std::string text = "five";
        for (std::size_t i = 1; i < n; ++i) text += " five";
        return text;
    };
    const auto most = static_cast<std::size_t>(kMostWordsPerSecond * seconds + kWordsBeyondTheRate);
    const std::string enough = words(most);
    EXPECT_FALSE(ErsRequestProblem(&enough, wav, 60)) << most;
    const std::string tooMany = words(most + 1);
    const auto problem = ErsRequestProblem(&tooMany, wav, 60);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("more words than the recording"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace quillora::scorer
