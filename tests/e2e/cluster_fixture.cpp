/*
 * Runs scripts/cluster as a child process to give a test its own backend, and reads back what the
 * script prints and the files it leaves in the cluster directory. The constructor ends in one of
 * three states: missing servers, a failure with its text, or started with a port and a token.
 * Script carries the start, the stop and each SQL query, so they all act on the same directory.
 * The destructor stops the cluster before it deletes that directory.
 */
#include "tests/e2e/cluster_fixture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/platform/http/test_server.hpp"
#include "tests/support/headless_app.hpp"

namespace quillora::testing {
namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s', which closes the string, adds an escaped quote and opens it again.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A file that can't be opened reads as an empty string, which callers see as an empty token, an
// empty log or the number 0.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasPostgresServer() {
    std::error_code ec;
    // With `ec`, a missing directory gives an empty loop instead of an exception, and the answer
    // is false.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        if (std::filesystem::exists(entry.path() / "bin" / "postgres", ec)) return true;
    }
    return false;
}

}  // namespace

RunningCluster::RunningCluster(int apiReplicas, int scorerWorkers) {
    if (!HasPostgresServer()) {
        missing_ = "no PostgreSQL server installed (scripts/install-deps installs it)";
        return;
    }
    if (::access("/usr/sbin/nginx", X_OK) != 0) {
        missing_ = "no nginx installed (scripts/install-deps installs it)";
        return;
    }
    // Short, under /tmp: PostgreSQL's socket lives in here, and its user must reach it.
    char pattern[] = "/tmp/quillora-cluster-test-XXXXXX";
    // mkdtemp writes the final name into `pattern`, so it must be a writable array. `dir_` is set
    // only after success; while it is empty the destructor does nothing.
    if (!::mkdtemp(pattern)) {
        failure_ = "no directory for the cluster";
        return;
    }
    dir_ = pattern;
    port_ = UnusedPort();
    std::string output;
    const int status = Script({"start", "--api", std::to_string(apiReplicas), "--scorers",
                               std::to_string(scorerWorkers), "--port", std::to_string(port_)},
                              &output);
    if (status != 0) {
        failure_ = "scripts/cluster start failed (" + std::to_string(status) + "): " + output;
        for (const auto& log : {"nginx/error.log", "pg/server.log"}) {
            failure_ += std::string("\n--- ") + log + "\n" + ReadFile(dir_ / log);
        }
        return;
    }
    token_ = ReadFile(dir_ / "demo-token");
    while (!token_.empty() && (token_.back() == '\n' || token_.back() == '\r')) token_.pop_back();
    // The empty check has to come first, as find("") matches in any output.
    if (token_.empty() || output.find(token_) == std::string::npos) {
        failure_ = "scripts/cluster did not print the demo token: " + output;
        return;
    }
    started_ = true;
}

RunningCluster::~RunningCluster() {
    if (dir_.empty()) return;
    // Also runs after a failed start, to stop whatever part of the cluster did come up.
    Script({"stop"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

int RunningCluster::Script(const std::vector<std::string>& args, std::string* output) const {
    std::string command =
        "QUILLORA_CLUSTER_DIR=" + Quoted(dir_.string()) + " QUILLORA_BIN=" +
        Quoted(std::filesystem::path(BinaryPath("quillora-services")).parent_path().string()) + " " +
        Quoted(std::string(QUILLORA_SOURCE_DIR) + "/scripts/cluster");
    for (const auto& arg : args) command += " " + Quoted(arg);
    command += " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = ::pclose(pipe);
    if (output) *output = text;
    // -1 stands for a shell that did not exit normally, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> RunningCluster::Query(const std::string& sql) const {
    std::string output;
    std::vector<std::string> rows;
    // Unaligned output without headers gives one line per row: an id load-3-7 with count 1 arrives
    // as "load-3-7|1". A failure comes back as a single "error: " row, so a comparison with
    // expected rows shows the message.
    if (Script({"psql", "-X", "-q", "-t", "-A", "-F", "|", "-v", "ON_ERROR_STOP=1", "-c", sql}, &output) !=
        0) {
        rows.push_back("error: " + output);
        return rows;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) rows.push_back(line);
    }
    return rows;
}

int RunningCluster::ReplicaPort(const std::string& name) const {
    return std::atoi(ReadFile(dir_ / "replicas" / (name + ".port")).c_str());
}

std::string RunningCluster::ScorerToken() const { return ReadFile(dir_ / "scorer-token"); }

// Gives 0 when the pid file is missing or holds no number. Check for that before kill(), where 0
// means the caller's own process group.
pid_t RunningCluster::ReplicaPid(const std::string& name) const {
    return static_cast<pid_t>(std::atol(ReadFile(dir_ / "replicas" / (name + ".pid")).c_str()));
}

}  // namespace quillora::testing
