// quillora-services: the reference backend the app talks to on a fresh machine.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "services/command_line.hpp"
#include "services/data_dir.hpp"
#include "services/database.hpp"
#include "services/learner_store.hpp"
#include "services/scorer/media_store.hpp"
#include "services/service_server.hpp"

namespace {

using namespace quillora::services;

// The database the token commands work on: --database, or the data directory's SQLite file.
std::unique_ptr<Database> OpenStore(const CommandLine& line) {
    const auto dataDir = line.dataDir.empty() ? DefaultDataDir() : line.dataDir;
    std::string error;
    if (line.databaseUrl.empty() && !EnsurePrivateDir(dataDir, &error)) {
        std::cerr << "quillora-services: " << error << "\n";
        return nullptr;
    }
    const auto url = line.databaseUrl.empty() ? Database::SqliteUrl(dataDir / "quillora-services.sqlite3")
                                              : line.databaseUrl;
    auto db = Database::Open(url, &error);
    if (!db) std::cerr << "quillora-services: " << error << "\n";
    return db;
}

int TokenCommand(const CommandLine& line) {
    auto db = OpenStore(line);
    if (!db) return 1;
    LearnerStore learners(*db);
    std::string error;
    switch (line.action) {
        case CommandLine::Action::AddToken: {
            const auto created = learners.AddToken(line.learnerName, &error);
            if (!created) break;
            // The only time this token is ever shown: it is stored as a hash.
            std::cout << created->token << "\n";
            return 0;
        }
        case CommandLine::Action::ListTokens: {
            const auto tokens = learners.ListTokens(&error);
            if (!tokens) break;
            std::cout << "id\tlearner\tcreated\n";
            for (const auto& token : *tokens) {
                std::cout << token.id << "\t" << token.learner << "\t" << token.createdAt << "\n";
            }
            return 0;
        }
        case CommandLine::Action::RevokeToken: {
            const auto removed = line.tokenId ? learners.RevokeToken(*line.tokenId, &error)
                                              : learners.RevokeLearnerTokens(line.learnerName, &error);
            if (!removed) break;
            if (*removed == 0) {
                std::cerr << "quillora-services: no such token\n";
                return 1;
            }
            std::cout << "revoked " << *removed << (*removed == 1 ? " token\n" : " tokens\n");
            return 0;
        }
        default:
            return 2;
    }
    std::cerr << "quillora-services: " << error << "\n";
    return 1;
}

// The scorer's kept recordings and pictures older than their 7 days, once (the sweeper unit
// runs this on a timer, so that no worker has to while it scores).
int Sweep(const CommandLine& line) {
    const auto base = !line.mediaCache.empty() ? line.mediaCache
                      : !line.dataDir.empty()  ? line.dataDir
                                               : DefaultDataDir();
    const quillora::scorer::MediaStore store(base / "ers");
    std::error_code ec;
    if (!std::filesystem::is_directory(base / "ers", ec)) {
        std::cout << "swept nothing: no " << (base / "ers").string() << "\n";
        return 0;
    }
    const int removed = store.RemoveOlderThanRetention(std::filesystem::file_time_type::clock::now());
    std::cout << "removed " << removed << " files older than 7 days from " << (base / "ers").string() << "\n";
    return 0;
}

// systemd's notification socket, when the service runs under it (Type=notify): READY once it
// serves, STOPPING when it drains, and WATCHDOG each time the process answered its own /livez.
void Notify(const std::string& message) {
    const char* path = std::getenv("NOTIFY_SOCKET");  // NOLINT(concurrency-mt-unsafe): never written
    if (path == nullptr || path[0] == '\0') return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(path);
    if (length >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path, length);
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
    ::close(fd);
}

int Serve(const CommandLine& line) {
    // SIGINT and SIGTERM are taken by a waiting thread, which stops the server cleanly.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ServerOptions options;
    options.host = line.host;
    options.port = line.port;
    options.dataDir = line.dataDir;
    options.contentDir = line.contentDir;
    options.databaseUrl = line.databaseUrl;
    options.role = line.role == "api"      ? ServiceRole::Api
                   : line.role == "scorer" ? ServiceRole::Scorer
                                           : ServiceRole::All;
    options.mediaCacheDir = line.mediaCache;
    if (!line.scorerTokenFile.empty()) {
        // From a file, so that the token shows in no process list.
        auto token = ReadTextFile(line.scorerTokenFile).value_or("");
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
        if (token.empty()) {
            std::cerr << "quillora-services: --scorer-token: " << line.scorerTokenFile.string()
                      << " cannot be read or holds no token\n";
            return 1;
        }
        options.scorerToken = std::move(token);
    }
    options.publicUrl = line.publicUrl;
    if (line.threads > 0) options.threads = line.threads;
    options.withScorer = line.withScorer;
    for (const auto& list : line.trustedProxies) options.trustedProxies.Add(list, nullptr);
    if (line.maxConnectionsPerClient)
        options.limits.maxConnectionsPerClient = static_cast<std::size_t>(*line.maxConnectionsPerClient);
    if (line.maxScoringsPerClient)
        options.scoring.maxPerClient = static_cast<std::size_t>(*line.maxScoringsPerClient);
    if (line.scoringQueue) options.scoring.maxQueued = static_cast<std::size_t>(*line.scoringQueue);
    if (line.databasePool) options.databasePool = static_cast<int>(*line.databasePool);
    if (line.databaseTimeoutMs) options.databaseTimeout = std::chrono::milliseconds(*line.databaseTimeoutMs);
    if (line.drainSeconds) options.drainTime = std::chrono::seconds(*line.drainSeconds);
    std::string error;
    auto server = ServiceServer::Create(options, &error);
    if (!server) {
        std::cerr << "quillora-services: " << error << "\n";
        return 1;
    }
    if (const auto& token = server->NewDemoToken()) {
        std::cout << "quillora-services: demo learner token (also in the data directory's "
                     "demo-token file): "
                  << *token << std::endl;
    }
    // The address bound (a port of 0 becomes the one the system chose) and, when it differs,
    // the public one the replies' links start with.
    const bool v6 = options.host.find(':') != std::string::npos;
    const std::string bound = "http://" + (v6 ? "[" + options.host + "]" : options.host) + ":" +
                              std::to_string(server->Port()) + "/";
    std::cerr << "quillora-services: listening on " << bound;
    if (server->PublicUrl() != bound) std::cerr << " (public address " << server->PublicUrl() << ")";
    std::cerr << std::endl;

    std::atomic<bool> finished{false};
    std::thread waiter([&server, &finished, signals, drain = options.drainTime] {
        int received = 0;
        sigwait(&signals, &received);
        // A stop before the server loop runs would be lost; wait for the loop first.
        while (!server->IsRunning() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (finished) return;
        Notify("STOPPING=1");
        std::cerr << "quillora-services: draining (at most " << drain.count() << " s)" << std::endl;
        server->Drain();
        // Requests still under way when the time is up are not waited for any longer.
        const auto until = std::chrono::steady_clock::now() + drain;
        while (!finished && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!finished) {
            server->FlushLog();
            std::cerr << "quillora-services: stopped with requests still under way after " << drain.count()
                      << " s" << std::endl;
            std::_Exit(0);
        }
    });
    // The watchdog's probe is the process's own /livez, through its listener and its workers.
    std::thread watchdog;
    std::atomic<bool> watching{false};
    const char* watchdogUsec = std::getenv("WATCHDOG_USEC");  // NOLINT(concurrency-mt-unsafe)
    if (watchdogUsec != nullptr && std::atoll(watchdogUsec) > 0) {
        watching = true;
        const auto every = std::chrono::microseconds(std::atoll(watchdogUsec) / 3);
        watchdog = std::thread([&watching, every, port = server->Port(), host = options.host] {
            httplib::Client self(host == "0.0.0.0" ? "127.0.0.1" : host == "::" ? "::1" : host, port);
            self.set_connection_timeout(2);
            self.set_read_timeout(2);
            while (watching) {
                if (const auto res = self.Get("/livez"); res && res->status == 200) Notify("WATCHDOG=1");
                for (auto left = every; watching && left.count() > 0; left -= std::chrono::milliseconds(50)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
    }
    std::thread ready([&server] {
        while (!server->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Notify("READY=1");
    });
    const bool ok = server->Run();
    finished = true;
    ready.join();
    watching = false;
    if (watchdog.joinable()) watchdog.join();
    // Run() also ends without a signal (a failed listen); wake the waiter so it can be joined.
    // SIGTERM is blocked in every thread and taken by the waiter's sigwait: it wakes the waiter
    // and ends nothing.
    if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
    server->FlushLog();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!line) {
        std::cerr << "quillora-services: " << error << "\n" << UsageText();
        return 2;
    }
    switch (line->action) {
        case CommandLine::Action::Help:
            std::cout << UsageText();
            return 0;
        case CommandLine::Action::AddToken:
        case CommandLine::Action::ListTokens:
        case CommandLine::Action::RevokeToken:
            return TokenCommand(*line);
        case CommandLine::Action::Sweep:
            return Sweep(*line);
        case CommandLine::Action::Serve:
            return Serve(*line);
    }
    return 2;
}
