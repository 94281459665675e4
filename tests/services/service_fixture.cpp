#include "tests/services/service_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace quillora::services::testing {

std::filesystem::path TestContentDir() { return QUILLORA_TEST_CONTENT_DIR; }

std::filesystem::path MakeTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillora-services-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return {};
    return buffer.data();
}

RunningService::RunningService(ServerOptions options) {
    if (options.dataDir.empty()) {
        dataDir_ = MakeTempDir();
        ownsDataDir_ = true;
        options.dataDir = dataDir_;
    } else {
        dataDir_ = options.dataDir;
    }
    if (options.contentDir.empty()) options.contentDir = TestContentDir();
    options.host = "127.0.0.1";
    options.port = 0;
    if (!options.log) {
        options.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
    }
    std::string error;
    server_ = ServiceServer::Create(options, &error);
    if (!server_) {
        ADD_FAILURE() << "service did not start: " << error;
        return;
    }
    if (server_->NewDemoToken()) {
        demoToken_ = *server_->NewDemoToken();
    } else if (!options.databaseUrl.empty() && options.databaseUrl.rfind("sqlite:", 0) != 0 &&
               options.createDemoToken) {
        // The service makes no demo learner on a shared database; the tests' own is made the
        // same way, once per data directory.
        if (auto made = EnsureDemoToken(dataDir_, server_->Learners(), &error)) demoToken_ = *made;
        if (!error.empty()) ADD_FAILURE() << "no demo token: " << error;
    }
    thread_ = std::thread([this] { server_->Run(); });
    // A stop() before the loop runs would be lost, and every request before it would wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->IsRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!server_->IsRunning()) ADD_FAILURE() << "service loop did not start";
}

RunningService::~RunningService() {
    if (server_) {
        server_->Stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    if (ownsDataDir_) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir_, ec);
    }
}

httplib::Client RunningService::Client() const {
    httplib::Client client("127.0.0.1", Port());
    client.set_connection_timeout(5);
    client.set_read_timeout(60);
    client.set_write_timeout(30);
    return client;
}

httplib::Headers RunningService::AuthHeaders(const std::string& token) const {
    return {{"X-HTTP-Method-Override", "GET"}, {"Authorization", "Bearer " + token}};
}

std::vector<std::string> RunningService::LogLines() {
    std::lock_guard lock(logMutex_);
    return log_;
}

RawReply SendRaw(int port, const std::string& request, int timeoutSeconds) {
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return reply;
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        const auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        // Enough once the head and the announced body are in.
        const auto headEnd = received.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const auto lengthAt = received.find("Content-Length: ");
            if (lengthAt != std::string::npos && lengthAt < headEnd) {
                const auto length = std::stoul(received.substr(lengthAt + 16));
                if (received.size() >= headEnd + 4 + length) break;
            }
        }
    }
    ::close(fd);
    const auto headEnd = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
    reply.status = std::stoi(received.substr(9, 3));
    reply.head = received.substr(0, headEnd);
    reply.body = received.substr(headEnd + 4);
    return reply;
}

}  // namespace quillora::services::testing
