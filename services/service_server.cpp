#include "services/service_server.hpp"

#include <malloc.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "services/daily_routes.hpp"
#include "services/data_dir.hpp"
#include "services/envelope.hpp"
#include "services/lesson_routes.hpp"
#include "services/media_routes.hpp"
#include "services/path_guard.hpp"
#include "services/site_routes.hpp"

#if defined(QUILLORA_HAS_SCORER) && __has_include("services/scorer/ers_routes.hpp")
#include "services/scorer/ers_routes.hpp"
#define QUILLORA_MOUNT_SCORER 1
#endif

namespace quillora::services {
namespace {

// The request the worker is answering now: when it began, its id, and its token's check. A
// worker handles one request at a time from routing to logging, so a thread-local is exactly
// per request; the pre-routing handler starts it afresh for each.
struct RequestScope {
    std::optional<std::chrono::steady_clock::time_point> start;
    std::string id;
    bool tokenChecked = false;
    std::string token;
    TokenCheck check;
};
thread_local RequestScope scope;

// What a client (or nginx, as $request_id) sends as X-Request-Id is kept when it is short and
// plain, so one id follows the request through every log; anything else gets a new id.
bool UsableRequestId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

std::string NewRequestId() {
    // Per process random, then counted: unique without a lock or a system call per request.
    static const std::uint64_t base = [] {
        std::uint64_t seed = 0;
        if (std::FILE* random = std::fopen("/dev/urandom", "rb")) {
            if (std::fread(&seed, sizeof seed, 1, random) != 1) seed = 0;
            std::fclose(random);
        }
        return seed ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t serial = counter.fetch_add(1, std::memory_order_relaxed) & 0xFFFFFFFFu;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(24, '0');
    for (int i = 0; i < 16; ++i) text[static_cast<std::size_t>(i)] = kHex[(base >> (60 - 4 * i)) & 0xF];
    for (int i = 0; i < 8; ++i) text[static_cast<std::size_t>(16 + i)] = kHex[(serial >> (28 - 4 * i)) & 0xF];
    return text;
}

// The request target without its query, printable: nothing a client sends can forge a line.
std::string LoggedPath(const httplib::Request& req) {
    const std::string raw = req.target.substr(0, req.target.find('?'));
    std::string out;
    for (const char c : raw.empty() ? req.path : raw) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x21 || byte >= 0x7F ? '?' : c);
    }
    return out;
}

// Whether host:port can be bound now. Tried apart from the real bind, which comes last so that
// whoever sees the port answer finds the demo token already written.
bool AddressFree(const std::string& host, int port, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + " (unknown address)";
        return false;
    }
    bool bound = false;
    for (const addrinfo* a = found; a != nullptr && !bound; a = a->ai_next) {
        const int sock = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (sock < 0) continue;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        bound = ::bind(sock, a->ai_addr, a->ai_addrlen) == 0;
        ::close(sock);
    }
    ::freeaddrinfo(found);
    if (!bound && error) {
        *error = "cannot listen on " + host + ":" + std::to_string(port) + " (is another copy running?)";
    }
    return bound;
}

// The connection limits the options ask for: the workers kept ready, and a body's bytes on the
// wire bounded well above the payload limit (chunk framing included) as a last stop for bodies
// that no route counts itself.
ConnectionLimits LimitsFor(const ServerOptions& o) {
    ConnectionLimits limits = o.limits;
    const std::size_t threads = o.threads > 0 ? static_cast<std::size_t>(o.threads) : 64;
    limits.minThreads = threads;
    limits.maxThreads = std::max(threads, limits.maxThreads);
    limits.maxBodyBytes = 2 * o.maxBodyBytes + (64u << 10);
    return limits;
}

bool HasBody(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding")) return true;
    const auto length = req.get_header_value("Content-Length");
    return !length.empty() && length != "0";
}

// Refused before the body is read; the unread body cannot be followed by another request.
void RefuseUnread(const httplib::Request& req, httplib::Response& res, int status,
                  const std::string& message) {
    GuardedServer::CloseAfterReply();
    res.set_header("Connection", "close");
    if (req.path.rfind(kLessonServicePrefix, 0) == 0) {
        SendError(res, status, message);
    } else {
        SendJson(res, status, OrderedJson{{"error", message}});
    }
}

}  // namespace

void BoundHeapGrowth() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, static_cast<int>(kMallocArenas));
        // A fixed threshold (the default one grows with every large block freed): replies and
        // bodies of a megabyte and more are mapped on their own and given back when freed.
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

ServiceServer::ServiceServer(ServerOptions options)
    : options_(std::move(options)), server_(LimitsFor(options_)) {}

std::filesystem::path DefaultContentDir() { return QUILLORA_DEFAULT_CONTENT_DIR; }
std::filesystem::path DefaultVideoDir() { return QUILLORA_DEFAULT_VIDEO_DIR; }

std::unique_ptr<ServiceServer> ServiceServer::Create(ServerOptions options, std::string* error) {
    BoundHeapGrowth();
    auto server = std::make_unique<ServiceServer>(std::move(options));
    if (!server->Configure(error)) return nullptr;
    return server;
}

ServiceServer::~ServiceServer() {
    server_.stop();
    if (ownLog_) ownLog_->Flush();
}

bool ServiceServer::Configure(std::string* error) {
    auto& o = options_;
    if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
    if (o.contentDir.empty()) o.contentDir = DefaultContentDir();
    if (!o.log) {
        ownLog_ = std::make_shared<BufferedLog>(STDERR_FILENO);
        o.log = [log = ownLog_](const std::string& line) { log->Write(line); };
    }
    if (!o.today) o.today = LocalToday;
    // A start that cannot listen (another copy runs) leaves no data folder, database or demo
    // token behind.
    if (o.port != 0 && !AddressFree(o.host, o.port, error)) return false;
    if (!EnsurePrivateDir(o.dataDir, error)) return false;

    if (o.role == ServiceRole::Scorer && !o.withScorer) {
        if (error) *error = "a scorer worker needs the scorer (--role scorer without --no-scorer)";
        return false;
    }
    if (!o.mediaCacheDir.empty() && !EnsureSharedDir(o.mediaCacheDir, error)) return false;
    context_.today = o.today;
    context_.log = o.log;
    if (o.role != ServiceRole::Scorer && !ConfigureApi(error)) return false;

    server_.SetLog(o.log);
    server_.SetTrustedProxies(o.trustedProxies);
    server_.set_payload_max_length(o.maxBodyBytes);
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(2);
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a
    // second copy of the service bind the same port and take half the connections.
    server_.set_socket_options([this](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = sock;
    });

    if (learners_) {
        context_.checkToken = [learners = learners_.get()](std::string_view token) {
            if (!scope.tokenChecked || scope.token != token) {
                scope.check = learners->CheckToken(token);
                scope.token = std::string(token);
                scope.tokenChecked = true;
            }
            return scope.check;
        };
    }
    server_.set_pre_routing_handler([this, maxBody = o.maxBodyBytes](const httplib::Request& req,
                                                                     httplib::Response& res) {
        scope.start = std::chrono::steady_clock::now();
        scope.tokenChecked = false;
        scope.token.clear();
        scope.check = {};
        const std::string given = req.get_header_value("X-Request-Id");
        scope.id = UsableRequestId(given) ? given : NewRequestId();
        res.set_header("X-Request-Id", scope.id);
        // The head is in; what follows counts against the body's time and size.
        GuardedServer::BodyFollows();
        if (!IsSafeRequestPath(req.target.substr(0, req.target.find('?')), req.path)) {
            RefuseUnread(req, res, 400, "path refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        const bool body = HasBody(req);
        // A compressed body would be inflated while it is read, past every limit on its size.
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (body && !encoding.empty() && encoding != "identity") {
            RefuseUnread(req, res, 415, "compressed request bodies are not accepted");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Nobody without a valid token gets the lesson service to read a body. (When the
        // database cannot answer, the route says so as it always does.)
        if (body && context_.checkToken && req.path.rfind(kLessonServicePrefix, 0) == 0) {
            const TokenCheck check = context_.checkToken(BearerToken(req.get_header_value("Authorization")));
            if (check.status == DbStatus::Ok && !check.learner) {
                res.set_header("WWW-Authenticate", "Bearer realm=\"quillora\"");
                RefuseUnread(req, res, 401, "a valid bearer token is needed");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        // Refused on the announced length, before any of the body is read: left to itself the
        // library would first read and discard the whole oversize body.
        const auto length = req.get_header_value("Content-Length");
        std::uint64_t announced = 0;
        const auto parsed = std::from_chars(length.data(), length.data() + length.size(), announced);
        const bool tooLong =
            parsed.ec == std::errc::result_out_of_range || (parsed.ec == std::errc() && announced > maxBody);
        if (!length.empty() && tooLong) {
            RefuseUnread(req, res, 413, "the body is larger than the service accepts");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A route that answers without reading the body says so with "Connection: close".
    server_.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        // A request that was under way when the drain began is the last on its connection too.
        if (server_.Draining() && res.get_header_value("Connection") != "close")
            res.set_header("Connection", "close");
        if (res.get_header_value("Connection") == "close") GuardedServer::CloseAfterReply();
    });
    server_.set_logger([this, log = o.log](const httplib::Request& req, const httplib::Response& res) {
        std::string line;
        line.reserve(96);
        line.append(req.method)
            .append(" ")
            .append(LoggedPath(req))
            .append(" ")
            .append(std::to_string(res.status));
        double seconds = 0;
        if (scope.start) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *scope.start).count();
            // " 12.3 ms", without printf's format parsing on every request.
            const auto tenths = static_cast<long long>(seconds * 10000 + 0.5);
            line.append(" ").append(std::to_string(tenths / 10)).append(".");
            line += static_cast<char>('0' + tenths % 10);
            line.append(" ms");
        }
        if (!scope.id.empty()) line.append(" ").append(scope.id);
        metrics_->CountRequest(Metrics::RouteOf(req.method, req.path), res.status, seconds);
        // Nothing of this request is kept for the next on this worker.
        scope = {};
        log(line);
    });
    // Replies the library makes itself (404 for an unknown address, 413 for a body over the
    // limit) get a JSON body like every other reply.
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (req.path.rfind(kLessonServicePrefix, 0) == 0) {
                SendError(res, res.status, ReasonPhrase(res.status));
            } else {
                SendJson(res, res.status, OrderedJson{{"error", ReasonPhrase(res.status)}});
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler(
        [log = o.log](const httplib::Request& req, httplib::Response& res, const std::exception_ptr& ep) {
            std::string what = "unknown error";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {}
            log("error in " + req.method + " " + LoggedPath(req) + ": " + what);
            SendJson(res, 500, OrderedJson{{"error", "internal error"}});
        });

    MountHealth();
    if (options_.role != ServiceRole::Scorer) {
        MountLessonRoutes(server_, context_);
        MountDailyRoutes(server_, context_);
        MountMediaRoutes(server_, context_);
        MountSiteRoutes(server_);
    }

    if (o.port == 0) {
        port_ = server_.bind_to_any_port(o.host);
    } else {
        port_ = server_.bind_to_port(o.host, o.port) ? o.port : -1;
    }
    if (port_ <= 0) {
        if (error) {
            *error =
                "cannot listen on " + o.host + ":" + std::to_string(o.port) + " (is another copy running?)";
        }
        return false;
    }
    // The library listens with a backlog of 5; a burst of clients (a lesson's sentence audio
    // all at once) overflows that, so widen it on the bound socket.
    if (listenSocket_ >= 0) ::listen(listenSocket_, 128);

    std::string url = o.publicUrl;
    if (url.empty()) {
        const bool v6 = o.host.find(':') != std::string::npos;
        url = "http://" + (v6 ? "[" + o.host + "]" : o.host) + ":" + std::to_string(port_) + "/";
    }
    if (url.back() != '/') url += '/';
    context_.publicUrl = url;

    if (o.withScorer && o.role != ServiceRole::Api && !MountScorer(error)) return false;
    return true;
}

// The lesson service, the daily store and the media: the database and the content.
bool ServiceServer::ConfigureApi(std::string* error) {
    auto& o = options_;
    DatabaseOptions databaseOptions;
    databaseOptions.timeout = o.databaseTimeout;
    databaseOptions.maxConnections = o.databasePool;
    database_ = Database::Open(
        o.databaseUrl.empty() ? Database::SqliteUrl(o.dataDir / "quillora-services.sqlite3") : o.databaseUrl,
        error, databaseOptions);
    if (!database_) return false;
    learners_ = std::make_unique<LearnerStore>(*database_);
    records_ = std::make_unique<RecordStore>(*database_);

    catalog_ = LessonCatalog::Load(o.contentDir / "lessons", error);
    if (!catalog_) return false;
    daily_ = DailyStore::Load(o.contentDir / "daily" / "sentences.tsv", error);
    if (!daily_) return false;
    LoadVideos(o.videoDir.empty() ? DefaultVideoDir() : o.videoDir);
    // Any replica can make any speech file; a directory shared by the replicas makes each once.
    media_ = std::make_unique<MediaCache>(o.mediaCacheDir.empty() ? o.dataDir / "media"
                                                                  : o.mediaCacheDir / "speech");

    // The demo learner belongs to the embedded database: a shared PostgreSQL gets its learners
    // from its operator (token add).
    if (o.createDemoToken && database_->Kind() == DbKind::Sqlite) {
        std::string tokenError;
        newDemoToken_ = EnsureDemoToken(o.dataDir, *learners_, &tokenError);
        if (!tokenError.empty()) {
            if (error) *error = tokenError;
            return false;
        }
    }

    context_.catalog = &*catalog_;
    context_.videos = &videos_;
    context_.daily = &*daily_;
    context_.media = media_.get();
    context_.learners = learners_.get();
    context_.records = records_.get();

    return true;
}

// A video that is missing leaves its lessons with an address that answers 404: the app shows the
// video area without a picture, and the rest of the lesson works.
void ServiceServer::LoadVideos(const std::filesystem::path& dir) {
    constexpr std::uintmax_t MaxVideoBytes = std::uintmax_t{64} << 20;
    for (const auto& name : catalog_->VideoNames()) {
        const auto path = dir / name;
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (ec || size > MaxVideoBytes) {
            options_.log("video " + name +
                         " not served: " + (ec ? "cannot read " + path.string() : "larger than 64 MB"));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            options_.log("video " + name + " not served: cannot read " + path.string());
            continue;
        }
        videos_.emplace(name, std::move(bytes));
    }
}

void ServiceServer::MountHealth() {
    const char* role = options_.role == ServiceRole::Scorer ? "scorer"
                       : options_.role == ServiceRole::Api  ? "api"
                                                            : "all";
    // Liveness: the process takes connections and its workers answer. Never the database: a
    // supervisor that restarted every replica during a database outage would only make it worse.
    server_.Get("/livez", [role](const httplib::Request&, httplib::Response& res) {
        SendJson(res, 200, OrderedJson{{"status", "ok"}, {"role", role}});
    });
    // Readiness, for load balancers and monitors: 503 while this replica cannot do its work (its
    // database does not answer, its scoring queue is full) or is draining before it stops.
    const auto ready = [this, role](const httplib::Request&, httplib::Response& res) {
        OrderedJson body{{"status", "ok"}, {"role", role}};
        bool up = true;
        if (database_) {
            const bool answers = database_->Ping();
            body["database"] = answers ? "ok" : "unavailable";
            up = up && answers;
        }
        if (scoringQueue_) {
            const bool room = scoringQueue_->InFlight() < scoringQueue_->Capacity();
            body["scorer"] = room ? "ok" : "full";
            up = up && room;
        }
        if (server_.Draining()) {
            body["draining"] = true;
            up = false;
        }
        if (!up) {
            body["status"] = "unavailable";
            res.set_header("Retry-After", "1");
            return SendJson(res, 503, body);
        }
        SendJson(res, 200, body);
    };
    server_.Get("/readyz", ready);
    server_.Get("/healthz", ready);
    server_.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(metrics_->Render(), "text/plain; version=0.0.4; charset=utf-8");
    });

    metrics_->AddGauge("quillora_http_connections_open", "Connections being served now.",
                       [this] { return static_cast<double>(server_.OpenConnections()); });
    metrics_->AddGauge(
        "quillora_http_connections_refused_total",
        "Connections refused because their client address held too many.",
        [this] { return static_cast<double>(server_.RefusedConnections()); }, true);
    metrics_->AddGauge("quillora_draining", "1 while the process finishes its requests before it stops.",
                       [this] { return server_.Draining() ? 1.0 : 0.0; });
    if (database_) {
        const auto stat = [this](auto field) {
            return [this, field] { return static_cast<double>(database_->Stats().*field); };
        };
        metrics_->AddGauge("quillora_db_pool_connections_open", "Database connections open.",
                           stat(&DbPoolStats::open));
        metrics_->AddGauge("quillora_db_pool_connections_in_use",
                           "Database connections taken by a request now.", stat(&DbPoolStats::inUse));
        metrics_->AddGauge("quillora_db_pool_connections_max",
                           "Database connections this process keeps at most.", stat(&DbPoolStats::max));
        metrics_->AddGauge("quillora_db_calls_total", "Statements and transactions run on the database.",
                           stat(&DbPoolStats::calls), true);
        metrics_->AddGauge("quillora_db_pool_waits_total", "Database calls that found every connection busy.",
                           stat(&DbPoolStats::waits), true);
        metrics_->AddGauge("quillora_db_unavailable_total",
                           "Database calls that could not reach the database in time (answered 503).",
                           stat(&DbPoolStats::unavailable), true);
        metrics_->AddGauge("quillora_db_pool_flushes_total",
                           "Times a broken connection had the idle ones closed with it.",
                           stat(&DbPoolStats::flushes), true);
    }
}

bool ServiceServer::MountScorer(std::string* error) {
#if defined(QUILLORA_MOUNT_SCORER)
    scorer::ErsOptions ers;
    // Recordings and pictures under <dir>/ers: in a directory the workers share, any worker
    // serves what another kept.
    ers.dataDir = options_.mediaCacheDir.empty() ? options_.dataDir : options_.mediaCacheDir;
    ers.publicBaseUrl = context_.publicUrl;
    ers.log = options_.log;
    auto service = scorer::CreateErsService(ers, error);
    if (!service) {
        if (error) *error = "scoring service: " + *error + " (--no-scorer starts without it)";
        return false;
    }
    scorer::ErsRouteLimits limits;
    limits.maxSeconds = options_.scoring.maxRecordingSeconds;
    limits.maxQueued = options_.scoring.maxQueued;
    limits.maxPerClient = options_.scoring.maxPerClient;
    limits.retryAfterSeconds = options_.scoring.retryAfterSeconds;
    limits.clientOf = [this](const httplib::Request& request) { return server_.ClientOf(request); };
    if (!options_.scorerToken.empty()) {
        // Compared as hashes in constant time, like the learners' tokens.
        limits.authorize = [hash = Sha256(options_.scorerToken),
                            learners = learners_.get()](const httplib::Request& request) {
            const std::string token = BearerToken(request.get_header_value("Authorization"));
            if (token.empty()) return false;
            if (ConstantTimeEquals(Sha256(token), hash)) return true;
            return learners != nullptr && learners->CheckToken(token).learner.has_value();
        };
    }
    // A chunked body stops at the same limit as one with a length.
    limits.maxBodyBytes = options_.maxBodyBytes;
    limits.onScored = [metrics = metrics_](int status, double seconds) {
        metrics->CountScoring(status, seconds);
    };
    scoringQueue_ = scorer::MountErsRoutes(server_, *service, limits);
    metrics_->AddGauge("quillora_scoring_queue_length", "Scorings under way or waiting for a decoder.",
                       [queue = scoringQueue_] { return static_cast<double>(queue->InFlight()); });
    metrics_->AddGauge("quillora_scoring_queue_capacity",
                       "Scorings taken at once before the scorer answers 503.",
                       [queue = scoringQueue_] { return static_cast<double>(queue->Capacity()); });
    scorer_ = std::shared_ptr<void>(std::move(service));
    scorerMounted_ = true;
    return true;
#else
    // SCORER MOUNT POINT: built without services/scorer, so POST /api/ERS is not served
    // (a 404) rather than answered with made-up scores.
    (void)error;
    options_.log("scoring service not built in: /api/ERS is not served");
    return true;
#endif
}

bool ServiceServer::Run() { return server_.listen_after_bind(); }

void ServiceServer::Stop() { server_.stop(); }

void ServiceServer::Drain() {
    server_.BeginDrain();
    server_.stop();
}

void ServiceServer::FlushLog() {
    if (ownLog_) ownLog_->Flush();
}

std::optional<std::string> EnsureDemoToken(const std::filesystem::path& dataDir, LearnerStore& learners,
                                           std::string* error) {
    const auto file = dataDir / "demo-token";
    if (const auto existing = ReadTextFile(file)) {
        std::string token = *existing;
        while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
        if (learners.FindByToken(token)) return std::nullopt;
    }
    auto created = learners.AddToken("demo", error);
    if (!created) return std::nullopt;
    if (!WritePrivateFile(file, created->token + "\n", error)) return std::nullopt;
    return created->token;
}

}  // namespace quillora::services
