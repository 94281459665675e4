/*
 * Runs a private PostgreSQL server in a temporary directory, reached through a Unix socket there.
 * Launch finds the programs, runs initdb, adds settings and calls Start; Shared does this once per
 * process and hands out the same server or the same failure reason. A positive pid_ means a server
 * that has not been reaped: Freeze, Thaw and Stop do nothing without one. CreateDatabase needs a
 * running server and returns a URL for clients. The data outlives Stop, so Start can bring the
 * server back, until the destructor removes the directory.
 */
#include "tests/support/postgres_server.hpp"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace quillora::testing {
namespace {

constexpr const char* kUser = "quillora";

// The newest installed server's programs, or the directory QUILLORA_PG_BINDIR names.
std::filesystem::path FindBinDir() {
    if (const char* forced = std::getenv("QUILLORA_PG_BINDIR"); forced && *forced) return forced;
    std::filesystem::path best;
    int bestVersion = -1;
    std::error_code ec;
    // With the error code, a missing directory gives an empty loop instead of an exception, and
    // the empty result makes Launch report that no server is installed.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const auto name = entry.path().filename().string();
        // Compared as numbers, because as text "9.6" would sort above "16". atoi stops at the dot,
        // so "9.6" counts as 9.
        const int version = std::atoi(name.c_str());
        if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "postgres", ec)) {
            bestVersion = version;
            best = entry.path() / "bin";
        }
    }
    return best;
}

struct Identity {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Root runs the server as nobody; anyone else as themselves.
Identity ServerIdentity() {
    Identity identity;
    // PostgreSQL refuses to run as root, so only root needs another user; for others drop stays
    // false.
    if (::geteuid() != 0) return identity;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        identity.drop = true;
        identity.uid = nobody->pw_uid;
        identity.gid = nobody->pw_gid;
    }
    return identity;
}

// Starts `argv` as the server's user with output to `log`; when `tied`, the child gets
// SIGQUIT (the server's immediate shutdown) once this thread's process goes away.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& log, bool tied) {
    const Identity identity = ServerIdentity();
    // Everything the child needs is made before the fork: other threads may hold the
    // allocator's lock, so the child calls nothing but system calls until it runs the program.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // This list is the child's whole environment, so PG variables and locale settings of the test
    // run do not reach the server. Only TZ is passed on.
    std::vector<std::string> environment{"LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin"};
    if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
    std::vector<char*> env;
    for (auto& entry : environment) env.push_back(entry.data());
    env.push_back(nullptr);
    const std::string logPath = log.string();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Opened before the change of user, with the caller's rights. Appending keeps the output of
    // earlier starts when the server is started again.
    const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) ::dup2(in, 0);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (identity.drop &&
        (::setgroups(0, nullptr) != 0 || ::setgid(identity.gid) != 0 || ::setuid(identity.uid) != 0)) {
        ::_exit(126);
    }
    // After the change of user, which clears it.
    if (tied) ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    ::execve(args[0], args.data(), env.data());
    ::_exit(127);
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handled by the test can interrupt the wait; that is no exit of the child, so it
        // waits again.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Tail(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const auto all = text.str();
    // The end of a log usually holds the reason for a failure. Of 2000 bytes, the last 1500 are
    // kept.
    return all.size() > 1500 ? all.substr(all.size() - 1500) : all;
}

std::string ConnInfo(const std::filesystem::path& dir, const std::string& database) {
    // libpq takes a host that begins with a slash as the directory of the server's socket.
    return "host=" + dir.string() + " user=" + kUser + " dbname=" + database + " connect_timeout=5";
}

}  // namespace

std::unique_ptr<PostgresServer> PostgresServer::Launch(std::string* why) {
    std::unique_ptr<PostgresServer> server(new PostgresServer());
    server->binDir_ = FindBinDir();
    if (server->binDir_.empty()) {
        if (why) *why = "no PostgreSQL server is installed (scripts/install-deps installs it)";
        return nullptr;
    }
    // A short path under /tmp: the socket's path must stay within 107 bytes, and the server's
    // user must be able to reach it.
    char pattern[] = "/tmp/quillora-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        if (why) *why = "cannot make a directory for the server";
        return nullptr;
    }
    // Set as soon as the directory exists, so that on each later failure return the destructor of
    // server removes it.
    server->dir_ = pattern;
    const Identity identity = ServerIdentity();
    // mkdtemp makes the directory accessible to its owner only, so after the change of user initdb
    // could not write there without this.
    if (identity.drop && ::chown(pattern, identity.uid, identity.gid) != 0) {
        if (why) *why = "cannot hand the server's directory to its user";
        return nullptr;
    }
    const auto data = server->dir_ / "data";
    const auto initLog = server->dir_ / "initdb.log";
    const pid_t init = Spawn({(server->binDir_ / "initdb").string(), "-D", data.string(), "-U", kUser, "-A",
                              "trust", "-E", "UTF8", "--locale=C.UTF-8", "-N"},
                             initLog, false);
    // The failed fork is tested first: waitpid with -1 would wait for any child of the test
    // process.
    if (init < 0 || WaitExit(init) != 0) {
        if (why) *why = "initdb failed: " + Tail(initLog);
        return nullptr;
    }
    {
        // Only the socket, in the private directory; made for speed, not for durability.
        std::ofstream conf(data / "postgresql.conf", std::ios::app);
        // Appended after what initdb wrote, because PostgreSQL uses the last value given for a
        // setting. The enclosing block closes the file, and so flushes it, before Start reads it
        // through the server.
        conf << "\nlisten_addresses = ''\n"
             << "unix_socket_directories = '" << server->dir_.string() << "'\n"
             << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
             << "max_connections = 200\nshared_buffers = 32MB\n";
    }
    if (!server->Start(why)) return nullptr;
    return server;
}

PostgresServer* PostgresServer::Shared(std::string* why) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresServer> shared;
    static std::string reason;
    static bool tried = false;
    // Held during the launch too, so threads that ask at the same time wait for the one server
    // instead of making several.
    std::lock_guard lock(mutex);
    // Kept apart from shared so that a failure is remembered as well: later callers get the stored
    // reason at once, without another initdb.
    if (!tried) {
        tried = true;
        shared = Launch(&reason);
    }
    if (!shared && why) *why = reason;
    return shared.get();
}

bool PostgresServer::Start(std::string* why) {
    if (pid_ > 0) return true;
    const auto log = dir_ / "server.log";
    pid_ = Spawn({(binDir_ / "postgres").string(), "-D", (dir_ / "data").string()}, log, true);
    if (pid_ < 0 || !WaitReady(30)) {
        if (why) *why = "the PostgreSQL server did not start: " + Tail(log);
        // On a time-out the process is still there and has to be ended. If WaitReady has already
        // reaped it, pid_ is -1 and Stop returns at once.
        Stop();
        return false;
    }
    return true;
}

bool PostgresServer::WaitReady(int seconds) {
    const auto conninfo = ConnInfo(dir_, "postgres");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // PQping needs no valid login. A server that is still starting up gives another answer,
        // and the loop goes on.
        if (PQping(conninfo.c_str()) == PQPING_OK) return true;
        int status = 0;
        // A server that exits early, for instance over a bad setting, ends the wait now instead of
        // after the full time. Clearing pid_ records that it is reaped.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {

// The server and the processes it started (each of which leads a process group of its own).
std::vector<pid_t> ServerProcesses(pid_t postmaster) {
    std::vector<pid_t> out{postmaster};
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        // In /proc, only the directories named by a number are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the command may hold spaces, so read after its ")".
        const auto close = line.rfind(')');
        // A process may end between the listing and the read; its line is then empty and it is
        // skipped.
        if (close == std::string::npos) continue;
        // For "42 (a) b) S 7", the last ")" leaves " S 7", so the state is S and the parent 7.
        // Reading from the first ")" would give a wrong parent.
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == postmaster) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

}  // namespace

void PostgresServer::Freeze() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGSTOP);  // first, so that it starts nothing new meanwhile
    // As the children lead their own groups, one signal to the server's group would miss them. The
    // second SIGSTOP to the server itself has no effect.
    for (const pid_t pid : ServerProcesses(pid_)) ::kill(pid, SIGSTOP);
}

void PostgresServer::Thaw() {
    if (pid_ <= 0) return;
    for (const pid_t pid : ServerProcesses(pid_)) ::kill(pid, SIGCONT);
}

bool PostgresServer::Stop() {
    if (pid_ <= 0) return true;
    // A frozen process does not act on SIGINT until it is continued, so without this a Stop after
    // Freeze would run into the 20-second limit.
    Thaw();
    ::kill(pid_, SIGINT);  // fast shutdown: open sessions are ended at once
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Lets Start launch a new server on the same data; the socket directory is unchanged, so URLs
    // given out earlier still fit.
    pid_ = -1;
    return true;
}

PostgresServer::~PostgresServer() {
    // The server must be gone before its files are removed, or it could write new ones meanwhile.
    Stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string PostgresServer::CreateDatabase(std::string* error) {
    // The number advances even when the creation fails, so a retry uses a fresh name.
    const std::string name = "test" + std::to_string(++databases_);
    PGconn* conn = PQconnectdb(ConnInfo(dir_, "postgres").c_str());
    std::string failure;
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied into a string here, because the message belongs to the connection and goes with
        // PQfinish. That call is needed after a failed connection too.
        failure = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK) failure = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!failure.empty()) {
        if (error) *error = failure;
        return {};
    }
    return Url(name);
}

std::string PostgresServer::Url(const std::string& database) const {
    // The host part of the URL is left empty and the directory goes into the query, since its
    // slashes would otherwise be read as the start of the database name.
    return "postgresql:///" + database + "?host=" + dir_.string() + "&user=" + kUser;
}

}  // namespace quillora::testing
