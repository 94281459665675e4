#pragma once
// The backend as scripts/cluster starts it (PostgreSQL, API replicas, scorer workers, nginx),
// in a private directory on free ports, stopped and removed with the object. Tests that need
// it skip, saying why, where nginx or the PostgreSQL server is not installed.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// In a test body: skips where the servers are missing, fails where the cluster did not start.
#define QUILLORA_START_CLUSTER(cluster)                                        \
    do {                                                                       \
        if (!(cluster).Missing().empty()) GTEST_SKIP() << (cluster).Missing(); \
        ASSERT_TRUE((cluster).Started()) << (cluster).Failure();               \
    } while (false)

namespace quillora::testing {

class RunningCluster {
public:
    RunningCluster(int apiReplicas, int scorerWorkers);
    ~RunningCluster();
    RunningCluster(const RunningCluster&) = delete;
    RunningCluster& operator=(const RunningCluster&) = delete;

    bool Started() const { return started_; }
    // Why it did not start: a machine without the servers (skip) or a failure (fail).
    const std::string& Missing() const { return missing_; }
    const std::string& Failure() const { return failure_; }

    int Port() const { return port_; }  // nginx's
    const std::filesystem::path& Dir() const { return dir_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    const std::string& Token() const { return token_; }
    // The token the scorer workers ask of every scoring, which nginx adds.
    std::string ScorerToken() const;
    int ReplicaPort(const std::string& name) const;
    pid_t ReplicaPid(const std::string& name) const;

    // scripts/cluster with these arguments; its exit status, and its output in `output`.
    int Script(const std::vector<std::string>& args, std::string* output = nullptr) const;
    // One SQL query on the cluster's database; the rows, columns separated by "|".
    std::vector<std::string> Query(const std::string& sql) const;

private:
    std::filesystem::path dir_;
    int port_ = 0;
    bool started_ = false;
    std::string token_;
    std::string missing_;
    std::string failure_;
};

}  // namespace quillora::testing
