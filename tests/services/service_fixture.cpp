/*
 * Runs a real ServiceServer on its own thread inside the test process and gives tests clients,
 * headers and log lines for it. The constructor settles directories and address, creates the
 * server, obtains a demo token and then waits for the loop; the destructor stops and joins before
 * it frees anything. A failed creation leaves the server pointer null, so Started has to be
 * checked before the server or its port is used.
 */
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
    // mkdtemp rewrites the X's in place, so it needs a writable, terminated buffer.
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return {};
    return buffer.data();
}

RunningService::RunningService(ServerOptions options) {
    if (options.dataDir.empty()) {
        dataDir_ = MakeTempDir();
        // Only a directory made here is removed at the end; one the caller named stays.
        ownsDataDir_ = true;
        options.dataDir = dataDir_;
    } else {
        dataDir_ = options.dataDir;
    }
    if (options.contentDir.empty()) options.contentDir = TestContentDir();
    // Overwrites any host and port the caller set; port 0 lets the system pick a free one.
    options.host = "127.0.0.1";
    options.port = 0;
    if (!options.log) {
        // The callback holds this object's address and may run on the server's thread, hence the
        // lock.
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
        // The thread runs inside the server, so it must end before the server is freed.
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    if (ownsDataDir_) {
        // With an error code, a failed removal does not throw out of the destructor.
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
    // Copied under the lock, so the caller can read it while the server goes on logging.
    return log_;
}

}  // namespace quillora::services::testing
