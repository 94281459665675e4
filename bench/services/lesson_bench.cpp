// The lesson service under load, each subject beside its reference in the same run:
//   BM_LessonGetVsStatic      32 keep-alive connections fetching a lesson module, against the
//                             same bytes from a route of the same server that only sends them;
//                             ratio = lesson / static requests per second
//   BM_LessonGetManyLearners  the same lesson GET on a service with 10,001 learners against one
//                             with a single learner; ratio = many / one
// Rounds alternate between subject and reference so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/service_server.hpp"

namespace {

using namespace quillora::services;

constexpr int kConnections = 32;
constexpr double kRoundSeconds = 1.0;
// An even count matters: rounds 0 and 2 run the subject first and rounds 1 and 3 the reference, so
// each side leads equally often.
constexpr int kRounds = 4;
constexpr const char* kModulePath = "/SarvettoAPI/api/LessonModule/M101";
constexpr const char* kStaticPath = "/bench/static";

// Creates a fresh directory and returns its path, or an empty path on failure. mkdtemp rewrites
// the trailing X characters in place, so the pattern has to be a mutable string.
std::filesystem::path TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillora-services-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// A service on a free port with its own data directory, serving until destroyed.
class BenchService {
public:
    // On failure the constructor keeps the reason in error_ and drops server_, so a half-prepared
    // service is never measured: Start then returns false and the caller reports Error().
    explicit BenchService(int extraLearners) : dir_(TempDir()) {
        ServerOptions options;
        options.host = "127.0.0.1";
        // With port 0 the system picks the port, which lets two services be up at once. Clients
        // must therefore ask Port() for the real number.
        options.port = 0;
        options.dataDir = dir_;
        options.contentDir = QUILLORA_BENCH_CONTENT_DIR;
        options.withScorer = false;
        options.log = [](const std::string&) {};
        std::string error;
        server_ = ServiceServer::Create(options, &error);
        if (!server_ || !server_->NewDemoToken()) {
            error_ = "service did not start: " + error;
            server_.reset();
            return;
        }
        token_ = *server_->NewDemoToken();
        // The extra learners only enlarge the service's learner set, as learner-0 to learner-9999
        // for 10,000. Requests still carry token_ alone.
        for (int i = 0; i < extraLearners; ++i) {
            if (!server_->Learners().AddToken("learner-" + std::to_string(i), &error)) {
                error_ = "learner not added: " + error;
                server_.reset();
                return;
            }
        }
    }
    // The order matters: Run uses server_ on the other thread, so that thread is stopped and
    // joined before the server is destroyed, and the data directory goes last, when no server is
    // left to use it. A service that was never started has no thread to join.
    ~BenchService() {
        if (thread_.joinable()) {
            server_->Stop();
            thread_.join();
        }
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Run gets its own thread, and the call returns only once IsRunning reports true, so a caller
    // can connect straight away.
    bool Start() {
        if (!server_) return false;
        thread_ = std::thread([this] { server_->Run(); });
        while (!server_->IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    // The reference route: the module reply's bytes, fetched once and then sent as they are.
    // Mounted before any load starts, while no request is in flight.
    bool MountStaticCopy() {
        // The copy is fetched over HTTP from this very server, so Start must have succeeded first.
        httplib::Client client("127.0.0.1", server_->Port());
        const auto reply = client.Get(kModulePath, Headers());
        if (!reply || reply->status != 200) {
            error_ = "the lesson GET failed";
            return false;
        }
        body_ = reply->body;
        contentType_ = reply->get_header_value("Content-Type");
        // The handler captures this and reads body_ and contentType_ on server threads. Both must
        // stay unchanged once load begins, and the object must stay at its address while the
        // server lives.
        server_->Http().Get(kStaticPath, [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, contentType_);
        });
        return true;
    }

    // Both paths are requested with these same headers, so the two sides of the static comparison
    // differ only in the path they ask for.
    httplib::Headers Headers() const {
        return {{"X-HTTP-Method-Override", "GET"}, {"Authorization", "Bearer " + token_}};
    }
    // Dereferences server_, so it is valid only after construction succeeded.
    int Port() const { return server_->Port(); }
    const std::string& Error() const { return error_; }
    bool Ok() const { return server_ != nullptr; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<ServiceServer> server_;
    std::thread thread_;
    std::string token_;
    std::string error_;
    std::string body_;
    std::string contentType_;
};

// Only replies with status 200 count towards perSecond; a missing reply or any other status adds
// to failures instead.
struct LoadResult {
    double perSecond = 0;
    long failures = 0;
};

// `connections` clients, each on its own keep-alive connection, GET `path` for `seconds`.
LoadResult Hammer(int port, const std::string& path, const httplib::Headers& headers, double seconds) {
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    // Evaluated after the clients are created, so thread start-up does not eat into the measured
    // time. The cast is needed because a floating-point duration does not convert implicitly to
    // the clock's integer ticks.
    const auto deadline = [&] {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    };
    // Not atomic, yet read by every client: it is written before go is set, and clients read it
    // only after seeing go, which makes the write visible to them.
    std::chrono::steady_clock::time_point end;
    for (int i = 0; i < kConnections; ++i) {
        // Capturing by reference is sound because all clients are joined before these locals go
        // out of scope.
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30, 0);
            while (!go) std::this_thread::yield();
            // Counted locally and added to done once at the end, so clients do not contend for one
            // counter on every request.
            long mine = 0;
            // The deadline is checked only between requests, so one already under way is finished
            // and counted.
            while (std::chrono::steady_clock::now() < end) {
                const auto reply = client.Get(path, headers);
                if (reply && reply->status == 200) {
                    ++mine;
                } else {
                    ++failed;
                }
            }
            done += mine;
        });
    }
    const auto start = std::chrono::steady_clock::now();
    end = deadline();
    go = true;
    for (auto& client : clients) client.join();
    // The real elapsed time is the divisor, since the last replies arrive after the deadline:
    // 50,000 replies in 1.02 s give about 49,020 per second, not 50,000.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {double(done) / took, failed};
}

void BM_LessonGetVsStatic(benchmark::State& state) {
    BenchService service(0);
    if (!service.Start() || !service.MountStaticCopy()) {
        state.SkipWithError(service.Error().c_str());
        return;
    }
    double lesson = 0, reference = 0;
    long failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Which goes first alternates, so neither always meets a warmer or a busier machine.
            LoadResult a, b;
            if (round % 2 == 0) {
                a = Hammer(service.Port(), kModulePath, service.Headers(), kRoundSeconds);
                b = Hammer(service.Port(), kStaticPath, service.Headers(), kRoundSeconds);
            } else {
                b = Hammer(service.Port(), kStaticPath, service.Headers(), kRoundSeconds);
                a = Hammer(service.Port(), kModulePath, service.Headers(), kRoundSeconds);
            }
            // Each round adds a quarter of its rate, so after four rounds the sum is the mean.
            lesson += a.perSecond / kRounds;
            reference += b.perSecond / kRounds;
            failures += a.failures + b.failures;
        }
    }
    state.counters["lesson_per_s"] = lesson;
    state.counters["static_per_s"] = reference;
    // A reference that served nothing yields a ratio of 0 rather than a division by zero.
    state.counters["ratio"] = reference > 0 ? lesson / reference : 0;
    state.counters["failures"] = double(failures);
}
// One iteration is required because the rates are summed without dividing by the iteration count;
// two would double them. Real time is reported because the load runs on other threads, whose work
// the main thread's CPU time misses.
BENCHMARK(BM_LessonGetVsStatic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void BM_LessonGetManyLearners(benchmark::State& state) {
    BenchService one(0);
    BenchService many(10000);
    // If the first service fails, the second is not started, and its destructor copes with having
    // no thread.
    if (!one.Start() || !many.Start()) {
        state.SkipWithError((one.Error() + many.Error()).c_str());
        return;
    }
    double oneRate = 0, manyRate = 0;
    long failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            LoadResult a, b;
            if (round % 2 == 0) {
                // Each service gets its own headers, because each issued its own token. Both stay
                // up throughout, but only one is under load at a time.
                a = Hammer(many.Port(), kModulePath, many.Headers(), kRoundSeconds);
                b = Hammer(one.Port(), kModulePath, one.Headers(), kRoundSeconds);
            } else {
                b = Hammer(one.Port(), kModulePath, one.Headers(), kRoundSeconds);
                a = Hammer(many.Port(), kModulePath, many.Headers(), kRoundSeconds);
            }
            manyRate += a.perSecond / kRounds;
            oneRate += b.perSecond / kRounds;
            failures += a.failures + b.failures;
        }
    }
    state.counters["many_per_s"] = manyRate;
    state.counters["one_per_s"] = oneRate;
    state.counters["ratio"] = oneRate > 0 ? manyRate / oneRate : 0;
    state.counters["failures"] = double(failures);
}
BENCHMARK(BM_LessonGetManyLearners)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
