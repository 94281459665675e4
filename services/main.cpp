// quillora-services: the reference backend the app talks to on a fresh machine.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "services/command_line.hpp"
#include "services/data_dir.hpp"
#include "services/database.hpp"
#include "services/learner_store.hpp"
#include "services/service_server.hpp"

namespace {

using namespace quillora::services;

int AddToken(const CommandLine& line) {
    const auto dataDir = line.dataDir.empty() ? DefaultDataDir() : line.dataDir;
    std::string error;
    if (line.databaseUrl.empty() && !EnsurePrivateDir(dataDir, &error)) {
        std::cerr << "quillora-services: " << error << "\n";
        return 1;
    }
    const auto url = line.databaseUrl.empty() ? Database::SqliteUrl(dataDir / "quillora-services.sqlite3")
                                              : line.databaseUrl;
    auto db = Database::Open(url, &error);
    if (!db) {
        std::cerr << "quillora-services: " << error << "\n";
        return 1;
    }
    LearnerStore learners(*db);
    const auto created = learners.AddToken(line.learnerName, &error);
    if (!created) {
        std::cerr << "quillora-services: " << error << "\n";
        return 1;
    }
    // The only time this token is ever shown: it is stored as a hash.
    std::cout << created->token << "\n";
    return 0;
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
    options.publicUrl = line.publicUrl;
    if (line.threads > 0) options.threads = line.threads;
    options.withScorer = line.withScorer;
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
    std::thread waiter([&server, &finished, signals] {
        int received = 0;
        sigwait(&signals, &received);
        // A stop before the server loop runs would be lost; wait for the loop first.
        while (!server->IsRunning() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server->Stop();
    });
    const bool ok = server->Run();
    finished = true;
    // Run() also ends without a signal (a failed listen); wake the waiter so it can be joined.
    // SIGTERM is blocked in every thread and taken by the waiter's sigwait: it wakes the waiter
    // and ends nothing.
    if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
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
            return AddToken(*line);
        case CommandLine::Action::Serve:
            return Serve(*line);
    }
    return 2;
}
