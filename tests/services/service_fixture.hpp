#pragma once
// A running quillora-services on 127.0.0.1 and a free port, with its own data directory,
// the sample content and the demo token; plus a raw HTTP helper for requests that a
// client library would tidy up (".." in paths, oversize announcements).
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/service_server.hpp"
#include "tests/support/raw_client.hpp"

namespace quillora::services::testing {

std::filesystem::path TestContentDir();
std::filesystem::path MakeTempDir();

class RunningService {
public:
    // Starts at once; fails the current test when the service cannot start.
    explicit RunningService(ServerOptions options = {});
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;

    ServiceServer& Server() { return *server_; }
    int Port() const { return server_->Port(); }
    const std::string& DemoToken() const { return demoToken_; }
    const std::filesystem::path& DataDir() const { return dataDir_; }
    bool Started() const { return server_ != nullptr; }

    httplib::Client Client() const;
    httplib::Headers AuthHeaders(const std::string& token) const;
    httplib::Headers DemoHeaders() const { return AuthHeaders(demoToken_); }

    std::vector<std::string> LogLines();

private:
    std::filesystem::path dataDir_;
    bool ownsDataDir_ = false;
    std::unique_ptr<ServiceServer> server_;
    std::thread thread_;
    std::string demoToken_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

using quillora::testing::RawReply;
using quillora::testing::SendRaw;

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service_ = std::make_unique<RunningService>(Options());
        ASSERT_TRUE(service_->Started());
    }
    void TearDown() override { service_.reset(); }
    virtual ServerOptions Options() {
        ServerOptions options;
        options.withScorer = false;
        return options;
    }
    RunningService& Service() { return *service_; }

    std::unique_ptr<RunningService> service_;
};

}  // namespace quillora::services::testing
