// The backend as scripts/cluster runs it, each figure beside its reference in the same run:
//   BM_ScoringBehindNginx/W   10 s clips scored per second by W scorer workers behind nginx,
//                             each worker held to its own 2 cores (as if on a machine of its
//                             own), against one such worker reached directly; efficiency =
//                             rate / (W x the direct rate)
//   BM_RecordPosts            learning records posted by 32 clients straight to an API replica
//                             on PostgreSQL (the cluster's, durable commits) and to one on SQLite
//                             (WAL), alternating rounds: posts per second and p99 latency of each
// Needs nginx and the PostgreSQL server (scripts/install-deps); the figures go into
// docs/scaling.md.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <flite/flite.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/scorer/resample.hpp"
#include "services/scorer/wav_file.hpp"

// Declared by hand with C linkage, to match the function in flite's voice library.
extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace {

constexpr double kClipSeconds = 10.0;
constexpr const char* kClipText =
    "Reading every day helps you build a larger vocabulary, and it shows you how good sentences "
    "are put together. Try to read something you enjoy for twenty minutes before you go to bed.";
constexpr int kCoresPerWorker = 2;

// Makes one shell word of any text. Inside single quotes the shell leaves all else as it is, so a
// quote in the text has to close the string, add an escaped quote and open it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file that cannot be opened gives an empty string and no error. BM_RecordPosts relies on that
// while it waits for a token file to appear.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A port on 127.0.0.1 that nothing listens on: bound to 0, read back, closed.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        // The kernel fills in the port in network byte order. If bind or getsockname fails, `port`
        // stays 0.
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The directory of the running program, where BM_RecordPosts also expects to find
// quillora-services; the current directory if the link cannot be read.
std::string BinDir() {
    char path[4096];
    // readlink does not end the text with a zero byte, so one byte is held back for it.
    const auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// scripts/cluster in a directory of its own; stopped and removed with the object.
class Cluster {
public:
    // Starts the cluster and waits for the script to end. Callers must check Ok() before using the
    // ports or the token; on failure Error() holds what the script printed, or "no directory" if
    // not even the folder could be made.
    Cluster(int api, int scorers) {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char pattern[] = "/tmp/quillora-cluster-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        port_ = FreePort();
        std::string output;
        ok_ = Script({"start", "--api", std::to_string(api), "--scorers", std::to_string(scorers), "--port",
                      std::to_string(port_)},
                     &output) == 0;
        if (!ok_) error_ = output;
        // The trailing newline is cut off because the token goes into an Authorization header,
        // where a line break would end the header.
        token_ = ReadFile(dir_ / "demo-token");
        while (!token_.empty() && token_.back() == '\n') token_.pop_back();
    }
    ~Cluster() {
        // An empty dir_ means mkdtemp failed and nothing was started. A start that failed later
        // still gets a stop here, so replicas that did come up are not left running.
        if (dir_.empty()) return;
        Script({"stop"}, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Runs scripts/cluster with the two variables that point it at this object's directory and at
    // the built programs. Returns the script's exit code, or -1 if it could not be run or was
    // ended by a signal. `output` may be null.
    int Script(const std::vector<std::string>& args, std::string* output) const {
        std::string command = "QUILLORA_CLUSTER_DIR=" + Quoted(dir_.string()) +
                              " QUILLORA_BIN=" + Quoted(BinDir()) + " " +
                              Quoted(std::string(QUILLORA_BENCH_SOURCE_DIR) + "/scripts/cluster");
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in " " + text.
        for (const auto& arg : args) {
            command += ' ';
            command += Quoted(arg);
        }
        // popen reads stdout alone, so stderr is joined to it to get the script's error messages
        // into `output`.
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        std::string text;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        // The pipe is read to its end before this, so a talkative script cannot block on a full
        // pipe while pclose waits for it to finish.
        const int status = ::pclose(pipe);
        if (output) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds every thread of the replica to `cores` cores starting at `first`.
    bool Pin(const std::string& name, int first, int cores) const {
        const std::string pid = ReadFile(dir_ / "replicas" / (name + ".pid"));
        // taskset ranges include both ends: first 2 with 2 cores gives "2-3".
        const std::string list = std::to_string(first) + "-" + std::to_string(first + cores - 1);
        return std::system(("taskset -a -c -p " + list + " " + pid + " >/dev/null").c_str()) == 0;
    }
    int ReplicaPort(const std::string& name) const {
        // A missing port file reads as empty text, which atoi turns into 0.
        return std::atoi(ReadFile(dir_ / "replicas" / (name + ".port")).c_str());
    }
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    const std::string& Token() const { return token_; }

private:
    std::filesystem::path dir_;
    int port_ = 0;
    bool ok_ = false;
    std::string error_ = "no directory";
    std::string token_;
};

const std::string& ClipWav() {
    static const std::string wav = [] {
        flite_init();
        cst_voice* voice = register_cmu_us_slt(nullptr);
        cst_wave* wave = flite_text_to_wave(kClipText, voice);
        std::vector<std::int16_t> samples(wave->samples, wave->samples + wave->num_samples);
        quillora::scorer::PcmAudio audio{quillora::scorer::ResamplePcm16(samples, wave->sample_rate, 8000),
                                         8000};
        delete_wave(wave);
        audio.samples.resize(std::size_t(kClipSeconds * 8000), 0);
        return quillora::scorer::EncodeWav(audio);
    }();
    return wav;
}

// What one Run measured. The rate and the p99 come from successful requests; failed ones are just
// counted, so check `failures` before trusting a high rate.
struct Load {
    double perSecond = 0;
    double p99Seconds = 0;
    long failures = 0;
};

// `clients` clients send `request` over keep-alive connections to the port for `seconds`.
template <class Send>
Load Run(int port, int clients, double seconds, Send send) {
    // Guards `latencies`, which a thread touches once, at its end. While the load runs each thread
    // fills its own `mine`, so waiting for the lock does not slow the requests being measured.
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<long> failures{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                            std::chrono::duration<double>(seconds));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // As the app's HTTP client does; otherwise each POST waits for a delayed ACK.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(120, 0);
            // Score's target is already percent-encoded, and a second pass would spoil it.
            client.set_url_encode(false);
            std::vector<double> mine;
            // The clock is checked before a request, not during it, so one begun just before `end`
            // is still completed and counted.
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const auto before = std::chrono::steady_clock::now();
                // `send` gets the client, its number and its request number, and returns whether
                // the request succeeded. The threads share one `send`, so it must be fit for calls
                // from several threads at once.
                if (send(client, c, i)) {
                    mine.push_back(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
                } else {
                    ++failures;
                }
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& thread : threads) thread.join();
    // The real duration, including requests that ran past `end`: 200 replies in 10.4 s count as
    // 19.2 per second, not 20.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Load load;
    load.perSecond = double(latencies.size()) / took;
    load.failures = failures;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // The index is 0.99 x the count, rounded down: of 150 latencies it takes index 148, the
        // second highest. Without a successful request p99Seconds stays 0.
        load.p99Seconds =
            latencies[std::min(latencies.size() - 1, std::size_t(0.99 * double(latencies.size())))];
    }
    return load;
}

bool Score(httplib::Client& client, int, int) {
    static const std::string target =
        "/api/ERS?stext=Reading+every+day+helps+you+build+a+larger+vocabulary%2c+and+it+"
        "shows+you+how+good+sentences+are+put+together.+Try+to+read+something+you+"
        "enjoy+for+twenty+minutes+before+you+go+to+bed.";
    const auto res = client.Post(target, ClipWav(), "application/x-www-form-urlencoded");
    return res && res->status == 200;
}

void BM_ScoringBehindNginx(benchmark::State& state) {
    const int workers = int(state.range(0));
    // hardware_concurrency may return 0 when the count is unknown, and the benchmark is then
    // skipped as well.
    if (int(std::thread::hardware_concurrency()) < workers * kCoresPerWorker) {
        state.SkipWithError("not enough cores for the workers");
        return;
    }
    // Synthesizes the clip now; otherwise the first clients would wait for it inside the timed
    // run.
    ClipWav();
    Cluster cluster(1, workers);
    if (!cluster.Ok()) {
        state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
        return;
    }
    for (int w = 0; w < workers; ++w) {
        // Replica names count from 1 and cores from 0, so the workers get separate pairs: scorer-1
        // has 0-1, scorer-2 has 2-3. Returning early is fine here, as the Cluster's destructor
        // stops what was started.
        if (!cluster.Pin("scorer-" + std::to_string(w + 1), w * kCoresPerWorker, kCoresPerWorker)) {
            state.SkipWithError("taskset failed");
            return;
        }
    }
    // Enough clients to keep each worker's cores busy while replies travel.
    const int clients = workers * kCoresPerWorker * 2;
    Load direct, behind;
    for (auto _ : state) {
        // The reference: worker 1 on its own, its clients straight at it.
        direct = Run(cluster.ReplicaPort("scorer-1"), kCoresPerWorker * 2, 10.0, Score);
        behind = Run(cluster.Port(), clients, 10.0, Score);
    }
    state.counters["clips_per_s"] = behind.perSecond;
    state.counters["direct_one_per_s"] = direct.perSecond;
    // 1 means that nginx and the sharing cost nothing. With 10 clips/s direct and 36/s from 4
    // workers it is 36 / (4 x 10) = 0.9. If the direct run had no success, 0 is reported instead
    // of dividing by zero.
    state.counters["efficiency"] = direct.perSecond > 0 ? behind.perSecond / (workers * direct.perSecond) : 0;
    state.counters["p99_s"] = behind.p99Seconds;
    state.counters["failures"] = double(behind.failures + direct.failures);
}
BENCHMARK(BM_ScoringBehindNginx)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_RecordPosts(benchmark::State& state) {
    Cluster cluster(1, 1);
    if (!cluster.Ok()) {
        state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
        return;
    }
    // The same replica on SQLite: its own process, data and port.
    char pattern[] = "/tmp/quillora-sqlite-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    const std::filesystem::path dataDir = pattern;
    const int sqlitePort = FreePort();
    // The child must not return from this function: its copy of `cluster` would be destroyed and
    // stop the cluster the parent is using. So it either becomes quillora-services or leaves
    // through _exit.
    const pid_t sqlite = ::fork();
    if (sqlite == 0) {
        const std::string exe = BinDir() + "/quillora-services";
        const std::string listen = "127.0.0.1:" + std::to_string(sqlitePort);
        ::execl(exe.c_str(), exe.c_str(), "--role", "api", "--listen", listen.c_str(), "--data", pattern,
                nullptr);
        ::_exit(127);
    }
    std::string sqliteToken;
    // Looks for the token the new process writes to its data folder every 50 ms, 600 times at
    // most, which is 30 s.
    for (int i = 0; i < 600 && sqliteToken.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sqliteToken = ReadFile(dataDir / "demo-token");
        while (!sqliteToken.empty() && sqliteToken.back() == '\n') sqliteToken.pop_back();
    }
    const auto poster = [](const std::string& token, const std::string& tag) {
        // Token and tag are captured by copy, as the returned function outlives this call's
        // arguments.
        return [token, tag](httplib::Client& client, int c, int i) {
            // Tag, client and request number make the id, such as "r2-7-15", so no record id
            // repeats on a server across clients or rounds.
            const std::string id = tag + "-" + std::to_string(c) + "-" + std::to_string(i);
            // nlohmann::json makes an object of a list of string-and-value pairs. The two numbers
            // of wordScores are no such pairs, so they stay an array.
            const auto body = nlohmann::json{
                {"id", id}, {"text", "Hi! I'm Emma."}, {"score", 72.5}, {"wordScores", {80.0, 65.0}}};
            const auto res =
                client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS",
                            {{"X-HTTP-Method-Override", "POST"}, {"Authorization", "Bearer " + token}},
                            body.dump(), "application/json");
            return res && res->status == 200;
        };
    };
    constexpr int kClients = 32;
    constexpr int kRounds = 4;
    double pgRate = 0, sqliteRate = 0, pgP99 = 0, sqliteP99 = 0;
    long failures = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::string tag = std::to_string(round);
            tag.insert(0, 1, 'r');
            Load pg, lite;
            // PostgreSQL goes first in rounds 0 and 2 and SQLite in 1 and 3, so that neither gains
            // from its place in the order.
            if (round % 2 == 0) {
                pg = Run(cluster.ReplicaPort("api-1"), kClients, 2.0, poster(cluster.Token(), tag));
                lite = Run(sqlitePort, kClients, 2.0, poster(sqliteToken, tag));
            } else {
                lite = Run(sqlitePort, kClients, 2.0, poster(sqliteToken, tag));
                pg = Run(cluster.ReplicaPort("api-1"), kClients, 2.0, poster(cluster.Token(), tag));
            }
            // A quarter of each round's rate adds up to the mean of the four, which holds because
            // the benchmark is registered with a single iteration. The p99 kept is that of the
            // worst round, not a mean.
            pgRate += pg.perSecond / kRounds;
            sqliteRate += lite.perSecond / kRounds;
            pgP99 = std::max(pgP99, pg.p99Seconds);
            sqliteP99 = std::max(sqliteP99, lite.p99Seconds);
            failures += pg.failures + lite.failures;
        }
    }
    ::kill(sqlite, SIGTERM);
    ::waitpid(sqlite, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    state.counters["postgres_per_s"] = pgRate;
    state.counters["sqlite_per_s"] = sqliteRate;
    // Above 1 PostgreSQL takes more posts per second than SQLite.
    state.counters["ratio"] = sqliteRate > 0 ? pgRate / sqliteRate : 0;
    state.counters["postgres_p99_ms"] = pgP99 * 1000;
    state.counters["sqlite_p99_ms"] = sqliteP99 * 1000;
    state.counters["failures"] = double(failures);
}
BENCHMARK(BM_RecordPosts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
