#pragma once
// A PostgreSQL server of a test's own: a temporary cluster made with the distribution's server
// binaries, reachable only through a Unix socket in a private directory, removed with the
// object. The server refuses to run as root, so under root (as in CI) it runs as the
// unprivileged user "nobody". It also ends when the process that started it dies, so a
// crashed test leaves no server behind.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quillora::testing {

class PostgresServer {
public:
    // A new server, started; none, with the reason, when this machine cannot run one.
    static std::unique_ptr<PostgresServer> Launch(std::string* why);
    // The process's shared server, launched on first use; none with `why` as for Launch.
    static PostgresServer* Shared(std::string* why);

    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new empty database and its URL for the service; empty with `error` on failure.
    std::string CreateDatabase(std::string* error);
    std::string Url(const std::string& database) const;

    // Stops the server (fast shutdown: clients are cut off) and starts it again on the same
    // data, for tests of a database that goes away.
    bool Stop();
    bool Start(std::string* why);
    bool Running() const { return pid_ > 0; }
    // Pauses every process of the server (SIGSTOP) and lets them go on again: a server that
    // accepts connections and never answers, as over a broken network.
    void Freeze();
    void Thaw();

    const std::filesystem::path& Directory() const { return dir_; }

private:
    PostgresServer() = default;
    bool WaitReady(int seconds);

    std::filesystem::path binDir_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int databases_ = 0;
};

}  // namespace quillora::testing
