// Learning records under load and through a kill -9 of the service in the middle of writing:
// every record the service acknowledged is there after a restart, and nothing else appears.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

using namespace std::chrono_literals;

// A port nobody listens on now (bound, then let go).
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return 0;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// quillora-services as its own process, so that it can be killed outright.
class ServiceProcess {
public:
    ServiceProcess(const std::filesystem::path& data, int port) : port_(port) {
        // Everything the child needs is made before the fork: a child of a threaded process may
        // not allocate.
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string log = (data.parent_path() / "service.log").string();
        const std::string content = TestContentDir().string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) ::dup2(fd, 2);
            ::execl(QUILLORA_SERVICES_EXE, QUILLORA_SERVICES_EXE, "--listen", listen.c_str(), "--data",
                    data.c_str(), "--content", content.c_str(), "--no-scorer", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServiceProcess() {
        if (pid_ > 0) Kill(SIGTERM);
    }
    // Up once it answers.
    bool WaitUntilUp() const {
        httplib::Client client("127.0.0.1", port_);
        for (int i = 0; i < 300; ++i) {
            if (client.Get("/dailysentence/")) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    void Kill(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_;
};

struct Round {
    std::set<std::string> acknowledged;
    std::size_t attempted = 0;
};

// `clients` threads post records until `stop`; the texts of those answered 200 are kept.
Round Post(int port, const std::string& token, int clients, int roundNo, const std::atomic<bool>& stop) {
    Round round;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_connection_timeout(2, 0);
            client.set_read_timeout(5, 0);
            const httplib::Headers headers = {{"X-HTTP-Method-Override", "POST"},
                                              {"Authorization", "Bearer " + token}};
            for (int i = 0; !stop; ++i) {
                const std::string text =
                    "r" + std::to_string(roundNo) + "-c" + std::to_string(c) + "-" + std::to_string(i);
                const std::string body = nlohmann::json{
                    {"id", nullptr},
                    {"text", text},
                    {"score", 80.0},
                    {"wordScores", {80.0}}}.dump();
                {
                    std::lock_guard lock(mutex);
                    ++round.attempted;
                }
                const auto reply = client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS", headers,
                                               body, "application/json");
                if (!reply) {
                    // The service went away: this client's part is over.
                    break;
                }
                if (reply->status == 200) {
                    std::lock_guard lock(mutex);
                    round.acknowledged.insert(text);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    return round;
}

// Every record of the learner, page by page.
std::set<std::string> StoredTexts(int port, const std::string& token) {
    std::set<std::string> texts;
    httplib::Client client("127.0.0.1", port);
    std::string cursor;
    for (;;) {
        const std::string path =
            "/SarvettoAPI/api/Learner/Records?limit=1000" + (cursor.empty() ? "" : "&cursor=" + cursor);
        const auto reply = client.Get(path, {{"Authorization", "Bearer " + token}});
        EXPECT_TRUE(reply && reply->status == 200);
        if (!reply || reply->status != 200) return texts;
        const auto page = nlohmann::json::parse(reply->body);
        for (const auto& record : page["data"]) texts.insert(record["text"].get<std::string>());
        if (!page["nextCursor"].is_string()) return texts;
        cursor = page["nextCursor"].get<std::string>();
    }
}

TEST(RecordDurability, EveryAcknowledgedRecordSurvivesAKillDuringWrites) {
    const auto base = MakeTempDir();
    const auto data = base / "services";
    const int port = FreePort();
    ASSERT_GT(port, 0);
    std::set<std::string> acknowledged;
    std::size_t attempted = 0;
    std::string token;
    constexpr int Rounds = 3;
    for (int r = 0; r < Rounds; ++r) {
        ServiceProcess service(data, port);
        ASSERT_TRUE(service.WaitUntilUp()) << "round " << r;
        if (token.empty()) {
            std::ifstream file(data / "demo-token");
            std::getline(file, token);
        }
        std::atomic<bool> stop{false};
        Round round;
        std::thread writers([&] { round = Post(port, token, 16, r, stop); });
        // Killed at a different moment each round, in the middle of the writes.
        std::this_thread::sleep_for(300ms + 150ms * r);
        service.Kill(SIGKILL);
        stop = true;
        writers.join();
        ASSERT_GT(round.acknowledged.size(), 0u) << "round " << r << " wrote nothing before the kill";
        acknowledged.insert(round.acknowledged.begin(), round.acknowledged.end());
        attempted += round.attempted;
    }
    ServiceProcess service(data, port);
    ASSERT_TRUE(service.WaitUntilUp());
    const std::set<std::string> stored = StoredTexts(port, token);
    std::vector<std::string> lost;
    for (const auto& text : acknowledged) {
        if (!stored.count(text)) lost.push_back(text);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " acknowledged records lost, the first " << lost.front();
    // Only requests that were in flight at a kill may be stored without an answer.
    EXPECT_LE(stored.size(), acknowledged.size() + std::size_t{16} * Rounds);
    EXPECT_LE(stored.size(), attempted);
    std::printf("records: %zu attempted, %zu acknowledged, %zu stored after %d kills\n", attempted,
                acknowledged.size(), stored.size(), Rounds);
    service.Kill(SIGTERM);
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace quillora::services::testing
