// How quillora-services starts: a second copy on a taken port leaves nothing behind, so the
// first real start still creates the demo learner and prints the token.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/services/service_fixture.hpp"

namespace quillora::services::testing {
namespace {

// A listening socket on 127.0.0.1 and a port the system chose.
class TakenPort {
public:
    TakenPort() {
        // Port 0 in the zeroed address asks the system to choose, and getsockname reads the choice
        // back. If a step fails, the later ones are skipped and port_ stays 0, which the tests
        // check first.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    // Closing gives the port back, so the object has to outlive the start that should fail.
    ~TakenPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Outcome {
    // Stays -1 when the pipe cannot be opened or the command does not exit normally.
    int status = -1;
    std::string output;
};

// Blocks until the process ends, so it suits only arguments that make the service quit by itself.
// The shell splits the arguments, which is why callers quote their paths. Standard error is folded
// in because popen passes on only standard output.
Outcome RunServices(const std::string& arguments) {
    const std::string command = std::string(QUILLORA_SERVICES_EXE) + " " + arguments + " 2>&1";
    Outcome out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out.output += buffer;
    // pclose returns a wait status, not the exit code; the code is valid only after a normal exit.
    const int raw = ::pclose(pipe);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(ServiceStart, APortInUseFailsBeforeTheDataFolderIsMade) {
    TakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const auto base = MakeTempDir();
    // Named but not made: if it exists afterwards, the failed start got as far as writing.
    const auto data = base / "services";
    const Outcome second =
        RunServices("--listen 127.0.0.1:" + std::to_string(taken.Port()) + " --data '" + data.string() +
                    "' --no-scorer --content '" + TestContentDir().string() + "'");
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("cannot listen on 127.0.0.1:" + std::to_string(taken.Port())),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("token"), std::string::npos) << "no demo token: " << second.output;
    EXPECT_FALSE(std::filesystem::exists(data)) << "a failed start made the data folder";
    std::filesystem::remove_all(base);
}

// The same rule without a process: Create itself must return null, say why and leave the folder
// unmade.
TEST(ServiceStart, ServerObjectOnATakenPortCreatesNothing) {
    TakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const auto base = MakeTempDir();
    ServerOptions options;
    options.port = taken.Port();
    options.dataDir = base / "services";
    options.contentDir = TestContentDir();
    options.withScorer = false;
    options.log = [](const std::string&) {};
    std::string error;
    EXPECT_EQ(ServiceServer::Create(options, &error), nullptr);
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(options.dataDir));
    std::filesystem::remove_all(base);
}

TEST(ServiceStart, TokenAddTakesTheDataFolderBeforeOrAfterTheSubcommand) {
    const auto base = MakeTempDir();
    const std::string dir = "'" + (base / "services").string() + "'";
    // Both orders use one folder, so the second run also has to work with the database the first
    // one left.
    for (const std::string& arguments : {"--data " + dir + " token add mei", "token add lin --data " + dir}) {
        const Outcome out = RunServices(arguments);
        EXPECT_EQ(out.status, 0) << arguments << ": " << out.output;
        // A message would contain a space, so finding none shows that the token was printed alone.
        EXPECT_EQ(out.output.find(' '), std::string::npos) << arguments << ": just the token: " << out.output;
    }
    EXPECT_TRUE(std::filesystem::exists(base / "services" / "quillora-services.sqlite3"));
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace quillora::services::testing
