#pragma once
// quillora-services as one object: opens the data directory, loads the content, binds the
// address and serves until stopped. Tests make one on a port chosen at run time.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/client_address.hpp"
#include "services/daily_store.hpp"
#include "services/database.hpp"
#include "services/guarded_server.hpp"
#include "services/learner_store.hpp"
#include "services/lesson_catalog.hpp"
#include "services/media_cache.hpp"
#include "services/metrics.hpp"
#include "services/record_store.hpp"
#include "services/service_context.hpp"

namespace quillora::scorer {
class ScoringAdmission;
}

namespace quillora::services {

// What a process serves: everything (the default), only the lesson service with the daily
// store and media (an API replica), or only the scorer (a scorer worker). Each has /healthz.
enum class ServiceRole { All, Api, Scorer };

// What one client can make the built-in scorer do (it takes no token).
struct ScoringLimits {
    double maxRecordingSeconds = 60.0;  // the longest recording scored
    std::size_t maxQueued = 0;          // scorings under way or waiting, in all; 0: twice the cores
    std::size_t maxPerClient = 8;       // of those, from one client address
    int retryAfterSeconds = 2;          // told to a client refused with 503
};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8780;  // 0: any free port
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
    // Where the videos the lessons name are read from; empty: the sample video the build made.
    std::filesystem::path videoDir;
    ServiceRole role = ServiceRole::All;
    // Shared by replicas: speech files under speech/, the scorer's kept files under ers/.
    // Empty: <dataDir>/media and <dataDir>/ers.
    std::filesystem::path mediaCacheDir;
    std::string databaseUrl;  // empty: sqlite:<dataDir>/quillora-services.sqlite3
    // How long a request may wait for the database before it is answered with a 503.
    std::chrono::milliseconds databaseTimeout{5000};
    int databasePool = 16;  // connections kept at most
    // Proxies (nginx) whose X-Forwarded-For / X-Real-IP name the client the limits count.
    TrustedProxies trustedProxies;
    // When set, a scoring is taken only with "Authorization: Bearer" and this token (or, where
    // this process has the lesson service, a learner's token); others get 401 unread. Empty: the
    // scorer asks nothing, as the app sends no token.
    std::string scorerToken;
    // After Stop(), how long requests under way may take before the server gives up on them.
    std::chrono::seconds drainTime{10};
    std::string publicUrl;  // empty: http://<host>:<port>/
    int threads = 64;       // workers kept ready; more are started while all are busy (limits.maxThreads)
    std::size_t maxBodyBytes = 16u << 20;
    // Time limits of each connection, connections per client address, the most workers.
    ConnectionLimits limits;
    ScoringLimits scoring;
    bool withScorer = true;
    bool createDemoToken = true;
    std::function<CivilDate()> today;  // empty: the local date
    std::function<void(const std::string&)> log;
};

class ServiceServer {
public:
    static std::unique_ptr<ServiceServer> Create(ServerOptions options, std::string* error);
    explicit ServiceServer(ServerOptions options);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Blocks, serving, until Stop(); false if the server could not run.
    bool Run();
    void Stop();
    // A stop that loses nothing: /readyz turns 503, no new connection is taken, and the open
    // ones finish their requests (each reply saying "Connection: close"). Run() returns when the
    // last is done; the caller bounds how long it waits (drainTime).
    void Drain();
    // Writes out what the service's own log holds (it is buffered off the request path).
    void FlushLog();
    bool IsRunning() const { return server_.is_running(); }

    int Port() const { return port_; }
    const std::string& PublicUrl() const { return context_.publicUrl; }
    // The demo learner's token when this start created it (printed once by main), else none.
    const std::optional<std::string>& NewDemoToken() const { return newDemoToken_; }
    bool ScorerMounted() const { return scorerMounted_; }
    // Connections being served now (all client addresses).
    std::size_t OpenConnections() const { return server_.OpenConnections(); }
    // Requests being served now (their head is in).
    std::size_t RequestsUnderWay() const { return server_.RequestsUnderWay(); }

    LearnerStore& Learners() { return *learners_; }
    const LessonCatalog& Catalog() const { return *catalog_; }
    const DailyStore& Daily() const { return *daily_; }
    MediaCache& Media() { return *media_; }
    // The database of an API replica (none for a scorer worker).
    Database* Store() { return database_.get(); }
    // The HTTP server itself, for a benchmark's reference route mounted before Run().
    httplib::Server& Http() { return server_; }

private:
    bool Configure(std::string* error);
    bool ConfigureApi(std::string* error);
    void LoadVideos(const std::filesystem::path& dir);
    void MountHealth();
    bool MountScorer(std::string* error);

    ServerOptions options_;
    GuardedServer server_;
    int port_ = 0;
    int listenSocket_ = -1;
    std::unique_ptr<Database> database_;
    std::unique_ptr<LearnerStore> learners_;
    std::unique_ptr<RecordStore> records_;
    std::optional<LessonCatalog> catalog_;
    std::map<std::string, std::string, std::less<>> videos_;
    std::optional<DailyStore> daily_;
    std::unique_ptr<MediaCache> media_;
    ServiceContext context_;
    std::optional<std::string> newDemoToken_;
    bool scorerMounted_ = false;
    std::shared_ptr<void> scorer_;  // the scoring service, when built in; kept alive with the server
    std::shared_ptr<const scorer::ScoringAdmission> scoringQueue_;
    std::shared_ptr<Metrics> metrics_ = std::make_shared<Metrics>();
    std::shared_ptr<BufferedLog> ownLog_;  // the log on stderr, when the options give none
};

// Reads the demo token from <dataDir>/demo-token, creating learner "demo" and the file
// (mode 0600) when there is no working one yet. Returns the token when it was created now.
std::optional<std::string> EnsureDemoToken(const std::filesystem::path& dataDir, LearnerStore& learners,
                                           std::string* error);

std::filesystem::path DefaultContentDir();

// Every worker thread would get a heap arena of its own, each keeping what the largest reply it
// once made took (64 concurrent record lists left 3.5 GB resident): the process shares a few.
// Called by ServiceServer::Create; once per process.
inline constexpr std::size_t kMallocArenas = 4;
void BoundHeapGrowth();

}  // namespace quillora::services
