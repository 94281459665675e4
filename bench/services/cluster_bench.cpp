// The backend as scripts/cluster runs it, each figure beside its reference in the same run:
//   BM_ScoringBehindNginx/W   10 s clips scored per second by W scorer workers behind nginx,
//                             each worker held to its own 2 cores (as if on a machine of its
//                             own), against one such worker reached directly; efficiency =
//                             rate / (W x the direct rate)
//   BM_RecordPosts            learning records posted by 32 clients straight to an API replica
//                             on PostgreSQL (the cluster's, durable commits) and to one on SQLite
//                             (WAL), alternating rounds: posts per second and p99 latency of each
// and the real binary measured from outside (wrk for the load, /proc for CPU and memory):
//   BM_LessonGetVsNginxStatic        the lesson module from quillora-services against nginx
//                                    serving the same bytes as a file, 32 connections
//   BM_RecordPages                   Learner/Records pages of 100 under 16 connections against
//                                    one, then 64 pages of 1000 at once; the peak RSS
//   BM_LessonGetsBehindNginx         lesson GETs through nginx and 2 replicas against one direct
//   BM_SixHundredClientsBehindNginx  600 keep-alive clients from 600 addresses through nginx
//   BM_RecordsThroughADatabaseOutage 64 clients posting records while PostgreSQL is stopped 6 s
//   BM_RecordsThroughADatabaseOutageWithTheOutbox  the same with 64 of the app's own record
//                                    senders: its LearningRecord, RecordSender and outbox, each
//                                    in an engine with its own data directory and HTTP client
// QUILLORA_BENCH_BIN and QUILLORA_BENCH_TREE measure another build (an older one, for the figure
// before a change). Needs nginx, wrk and the PostgreSQL server (scripts/install-deps); the
// figures go into docs/scaling.md.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <flite/flite.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "services/scorer/resample.hpp"
#include "services/scorer/wav_file.hpp"
#include "speech/learning_record.hpp"
#include "speech/record_sender.hpp"

// Starts real server processes in throwaway directories under /tmp, puts them under load and turns
// what the clients, /proc and the database report into benchmark counters. Cluster, ServiceProcess
// and StaticNginx each own running processes for one benchmark: the constructor starts them, the
// caller checks Ok(), and the destructor stops them before deleting their directory. The load
// comes from httplib client threads, from wrk run on two targets in turn, from one epoll loop over
// hundreds of sockets, or from the app's own record senders. The outage benchmarks stop and
// restart the database while records are posted, then compare the clients' counts with what a
// query finds stored.
extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace {

constexpr double kClipSeconds = 10.0;
constexpr const char* kClipText =
    "Reading every day helps you build a larger vocabulary, and it shows you how good sentences "
    "are put together. Try to read something you enjoy for twenty minutes before you go to bed.";
constexpr int kCoresPerWorker = 2;

// Makes the text one shell word, needed because popen and system hand their command to a shell.
// Nothing is expanded inside single quotes; a quote in the text closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file that cannot be opened reads as an empty string, not as an error. The loops that wait for
// a token file rely on this: empty means not there yet.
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
    // In and out: getsockname reads the room available from it and writes back the size used.
    socklen_t size = sizeof address;
    int port = 0;
    // The zero port in the address asks the kernel to choose one. getsockname then overwrites the
    // address with the choice, in network byte order. If either call fails the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// QUILLORA_BENCH_BIN and QUILLORA_BENCH_TREE point the benchmark at another build's programs and
// scripts (an older release, for a figure before a change), else this build's own.
std::string BinDir() {
    // A variable that is set but empty counts as not set.
    if (const char* bin = std::getenv("QUILLORA_BENCH_BIN"); bin != nullptr && *bin != '\0') return bin;
    char path[4096];
    // readlink does not terminate what it writes, so one byte of the buffer is held back for the
    // NUL added below.
    const auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

std::string SourceTree() {
    if (const char* tree = std::getenv("QUILLORA_BENCH_TREE"); tree != nullptr && *tree != '\0') return tree;
    return QUILLORA_BENCH_SOURCE_DIR;
}

// scripts/cluster in a directory of its own; stopped and removed with the object.
class Cluster {
public:
    // Blocks until the script's start command returns, and reads the token only after that. If
    // mkdtemp fails, dir_ stays empty, Ok() is false, Error() keeps its initial text and the
    // destructor has nothing to do. If the script fails, its output becomes the error text.
    Cluster(int api, int scorers) {
        char pattern[] = "/tmp/quillora-cluster-bench-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        port_ = FreePort();
        std::string output;
        ok_ = Script({"start", "--api", std::to_string(api), "--scorers", std::to_string(scorers), "--port",
                      std::to_string(port_)},
                     &output) == 0;
        if (!ok_) error_ = output;
        // The token goes into an HTTP header line, which a trailing newline from the file would
        // break.
        token_ = ReadFile(dir_ / "demo-token");
        while (!token_.empty() && token_.back() == '\n') token_.pop_back();
    }
    // Stops the cluster while its directory still exists, since the script is told which cluster
    // to act on by that directory. This runs after a failed start too, so that whatever did come
    // up is stopped. The error_code form of remove_all reports a failure without throwing, which a
    // destructor must not do.
    ~Cluster() {
        if (dir_.empty()) return;
        Script({"stop"}, nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Runs scripts/cluster with the directory and the binaries passed in the environment, and
    // waits for it to end. Returns its exit status, or -1 if the shell could not be started or was
    // ended by a signal. The output pointer may be null when the caller does not need the text.
    int Script(const std::vector<std::string>& args, std::string* output) const {
        std::string command = "QUILLORA_CLUSTER_DIR=" + Quoted(dir_.string()) +
                              " QUILLORA_BIN=" + Quoted(BinDir()) + " " +
                              Quoted(SourceTree() + "/scripts/cluster");
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in " " + text.
        for (const auto& arg : args) {
            command += ' ';
            command += Quoted(arg);
        }
        // Sends error messages into the same pipe, so that the text given back includes the reason
        // for a failure.
        command += " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        std::string text;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        // pclose waits for the command and returns a wait status, which has to be unpacked before
        // it can be compared with an exit code.
        const int status = ::pclose(pipe);
        if (output) *output = text;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Holds every thread of the replica to `cores` cores starting at `first`.
    bool Pin(const std::string& name, int first, int cores) const {
        const std::string pid = ReadFile(dir_ / "replicas" / (name + ".pid"));
        // taskset takes an inclusive range, hence the - 1: first 2 with 2 cores gives 2-3.
        const std::string list = std::to_string(first) + "-" + std::to_string(first + cores - 1);
        return std::system(("taskset -a -c -p " + list + " " + pid + " >/dev/null").c_str()) == 0;
    }
    std::string ReadState(const std::string& file) const { return ReadFile(dir_ / file); }
    // The name is that of the replica's file, such as api-1 or scorer-1. A missing file reads as
    // empty and gives port 0.
    int ReplicaPort(const std::string& name) const {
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

// The encoded clip is built once and then shared by the client threads, which only read it. Static
// initialization holds back other callers until it is complete, so the first request would pay for
// the synthesis if nobody had called this earlier.
const std::string& ClipWav() {
    static const std::string wav = [] {
        flite_init();
        cst_voice* voice = register_cmu_us_slt(nullptr);
        cst_wave* wave = flite_text_to_wave(kClipText, voice);
        std::vector<std::int16_t> samples(wave->samples, wave->samples + wave->num_samples);
        quillora::scorer::PcmAudio audio{quillora::scorer::ResamplePcm16(samples, wave->sample_rate, 8000),
                                         8000};
        delete_wave(wave);
        // Cut or padded with zero samples to 80000, exactly 10 s at 8 kHz, so that a clip is the
        // same amount of work whatever length flite produced.
        audio.samples.resize(std::size_t(kClipSeconds * 8000), 0);
        return quillora::scorer::EncodeWav(audio);
    }();
    return wav;
}

struct Load {
    // Rate and p99 cover successful requests only. Failures are counted apart, so a server that
    // quickly refuses requests does not look fast.
    double perSecond = 0;
    double p99Seconds = 0;
    long failures = 0;
};

// `clients` clients send `request` over keep-alive connections to the port for `seconds`.
template <class Send>
Load Run(int port, int clients, double seconds, Send send) {
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<long> failures{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                            std::chrono::duration<double>(seconds));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // A closed loop: each thread sends its next request only after the last one is answered, so at
    // most `clients` requests are under way. The callable gets the client's number and a running
    // index, enough to build ids that do not repeat within a run.
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            // As the app's HTTP client does; otherwise each POST waits for a delayed ACK.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(120, 0);
            client.set_url_encode(false);
            // Gathered without a lock and merged once at the end, so the threads do not wait for
            // each other while they are being timed.
            std::vector<double> mine;
            for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
                const auto before = std::chrono::steady_clock::now();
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
    // A request begun just before the end is allowed to finish, so the rate uses the time that
    // really passed: 210 successes over 10.5 s are 20 per second, not 21.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Load load;
    load.perSecond = double(latencies.size()) / took;
    load.failures = failures;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // With 250 sorted latencies, 0.99 x 250 = 247.5 is cut to index 247, the third largest.
        // The min keeps the index inside the list.
        load.p99Seconds =
            latencies[std::min(latencies.size() - 1, std::size_t(0.99 * double(latencies.size())))];
    }
    return load;
}

// Suits Run's callable; the two numbers are ignored because the same clip is posted each time. The
// target is already percent-encoded, which matches Run turning the client's own encoding off. A
// transport failure and a status other than 200 both count as failed.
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
    // Each worker is pinned to a range of its own, so 4 workers need 8 cores. hardware_concurrency
    // may return 0 when the count is unknown, which also skips the benchmark.
    if (int(std::thread::hardware_concurrency()) < workers * kCoresPerWorker) {
        state.SkipWithError("not enough cores for the workers");
        return;
    }
    // Synthesizes the clip now, before the timed loop, so that the first client does not do it
    // inside a request.
    ClipWav();
    Cluster cluster(1, workers);
    if (!cluster.Ok()) {
        state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
        return;
    }
    for (int w = 0; w < workers; ++w) {
        // Replica names count from 1 and cores from 0: w = 1 is scorer-2 on cores 2-3.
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
    // The share of ideal scaling that was reached: 36 clips per second from 4 workers, against 10
    // from one reached directly, is 36 / 40 = 0.9. A direct run without a success gives 0 instead
    // of a division by zero.
    state.counters["efficiency"] = direct.perSecond > 0 ? behind.perSecond / (workers * direct.perSecond) : 0;
    state.counters["p99_s"] = behind.p99Seconds;
    state.counters["failures"] = double(behind.failures + direct.failures);
}
// One iteration is enough because it already holds two load runs of 10 s; without the fixed count
// the library would choose its own.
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
    // The child replaces itself with the service at once. If exec fails it leaves through _exit,
    // which skips the exit handlers and the buffered output inherited from the benchmark process.
    const pid_t sqlite = ::fork();
    if (sqlite == 0) {
        const std::string exe = BinDir() + "/quillora-services";
        const std::string listen = "127.0.0.1:" + std::to_string(sqlitePort);
        ::execl(exe.c_str(), exe.c_str(), "--role", "api", "--listen", listen.c_str(), "--data", pattern,
                nullptr);
        ::_exit(127);
    }
    std::string sqliteToken;
    // Waits up to 600 x 50 ms = 30 s for the service to write its token, which is also taken as
    // the sign that it has started.
    for (int i = 0; i < 600 && sqliteToken.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sqliteToken = ReadFile(dataDir / "demo-token");
        while (!sqliteToken.empty() && sqliteToken.back() == '\n') sqliteToken.pop_back();
    }
    // Binds a token and a tag and returns the callable that Run expects. Both are copied into it,
    // so it does not depend on the arguments outliving the call.
    const auto poster = [](const std::string& token, const std::string& tag) {
        return [token, tag](httplib::Client& client, int c, int i) {
            // Client 3's request 12 in round 0 gets r0-3-12, so ids do not repeat across clients
            // or rounds. The two replicas are sent the same ids, which is harmless because each
            // has a database of its own.
            const std::string id = tag + "-" + std::to_string(c) + "-" + std::to_string(i);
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
            // The order swaps from round to round, so that a machine growing slower or faster over
            // time does not favour one side.
            if (round % 2 == 0) {
                pg = Run(cluster.ReplicaPort("api-1"), kClients, 2.0, poster(cluster.Token(), tag));
                lite = Run(sqlitePort, kClients, 2.0, poster(sqliteToken, tag));
            } else {
                lite = Run(sqlitePort, kClients, 2.0, poster(sqliteToken, tag));
                pg = Run(cluster.ReplicaPort("api-1"), kClients, 2.0, poster(cluster.Token(), tag));
            }
            // Adding a quarter of each round's rate gives the mean of the 4 rounds, which holds
            // because the benchmark runs a single iteration. The p99 is that of the worst round,
            // and failures are summed over both sides.
            pgRate += pg.perSecond / kRounds;
            sqliteRate += lite.perSecond / kRounds;
            pgP99 = std::max(pgP99, pg.p99Seconds);
            sqliteP99 = std::max(sqliteP99, lite.p99Seconds);
            failures += pg.failures + lite.failures;
        }
    }
    ::kill(sqlite, SIGTERM);
    ::waitpid(sqlite, nullptr, 0);
    // Deleted only now that the service has been waited for, so it no longer writes here.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    state.counters["postgres_per_s"] = pgRate;
    state.counters["sqlite_per_s"] = sqliteRate;
    state.counters["ratio"] = sqliteRate > 0 ? pgRate / sqliteRate : 0;
    state.counters["postgres_p99_ms"] = pgP99 * 1000;
    state.counters["sqlite_p99_ms"] = sqliteP99 * 1000;
    state.counters["failures"] = double(failures);
}
BENCHMARK(BM_RecordPosts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- the real binaries measured from outside: wrk for the load, /proc for CPU and memory

struct WrkResult {
    // The zeros are also the answer when wrk could not be run or printed none of the expected
    // lines.
    double perSecond = 0;
    long requests = 0;
    long non2xx = 0;
    long errors = 0;
};

// `wrk ARGS` and what it printed of the requests; the figures of a run that failed are zero.
WrkResult Wrk(const std::string& args) {
    FILE* pipe = ::popen(("wrk " + args + " 2>&1").c_str(), "r");
    WrkResult result;
    if (!pipe) return result;
    char line[1024];
    // Each line is recognized by its label. The rate and the non-2xx count follow a colon, while
    // the request total stands at the start of its line, where atol skips the leading blanks and
    // stops at the first character that is not a digit.
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text = line;
        if (text.find("Requests/sec:") != std::string::npos) {
            result.perSecond = std::atof(text.substr(text.find(':') + 1).c_str());
        } else if (text.find("requests in") != std::string::npos) {
            result.requests = std::atol(text.c_str());
        } else if (text.find("Non-2xx or 3xx responses:") != std::string::npos) {
            result.non2xx = std::atol(text.substr(text.find(':') + 1).c_str());
        } else if (text.find("Socket errors:") != std::string::npos) {
            // The space belongs to each label so that the number starts right behind it: connect
            // 0, read 3, write 0, timeout 2 adds up to 5.
            for (const char* kind : {"connect ", "read ", "write ", "timeout "}) {
                const auto at = text.find(kind);
                if (at != std::string::npos)
                    result.errors += std::atol(text.c_str() + at + std::strlen(kind));
            }
        }
    }
    ::pclose(pipe);
    return result;
}

bool HaveWrk() { return std::system("command -v wrk >/dev/null 2>&1") == 0; }

// CPU seconds used so far by `pid` and its child processes (nginx's workers).
double TreeCpuSeconds(pid_t pid) {
    // Reads one /proc stat file and returns user plus system time in seconds, storing the parent's
    // pid if asked. A process that has gone meanwhile gives 0 and leaves the parent untouched.
    const auto ticks = [](const std::filesystem::path& stat, pid_t* parent) -> double {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The second field is the program name in parentheses and may itself hold spaces or
        // parentheses, so counting fields is reliable only after the last closing one.
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long long ppid = 0, skip = 0, utime = 0, stime = 0;
        fields >> state >> ppid;
        // After state and parent, fields 3 and 4, nine fields are passed over to reach user and
        // system time, fields 14 and 15. Both are in clock ticks: 250 ticks at 100 per second are
        // 2.5 s.
        for (int i = 0; i < 9; ++i) fields >> skip;
        fields >> utime >> stime;
        if (parent) *parent = static_cast<pid_t>(ppid);
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    };
    double total = ticks("/proc/" + std::to_string(pid) + "/stat", nullptr);
    std::error_code ec;
    // Linux has one numeric directory per process here, and other names are skipped. Only direct
    // children are added, not their children, and the time of a child that has already exited is
    // not included. Callers use the difference between two readings.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0;
        const double seconds = ticks(entry.path() / "stat", &parent);
        if (parent == pid) total += seconds;
    }
    return total;
}

// VmHWM is the kernel's high-water mark of resident memory over the life of the process, in kB:
// 204800 becomes 200. It has to be read while the process is alive; without the line the result is
// 0.
double PeakRssMegabytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// One quillora-services process of its own (an API replica on SQLite), stopped with the object.
class ServiceProcess {
public:
    // Starts the service and returns once /healthz answers 200. It first waits up to 30 s for the
    // token file, then probes up to 100 times with 50 ms between tries. The token doubles as the
    // ready flag, since Ok() only checks that it is not empty.
    ServiceProcess() {
        char pattern[] = "/tmp/quillora-bench-service-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        dir_ = pattern;
        port_ = FreePort();
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string exe = BinDir() + "/quillora-services";
            const std::string listen = "127.0.0.1:" + std::to_string(port_);
            const std::string content = SourceTree() + "/content";
            const std::string log = (dir_ / "log").string();
            // The log goes to a file, as under a supervisor that keeps it.
            if (std::FILE* out = std::freopen(log.c_str(), "w", stderr)) (void)out;
            ::execl(exe.c_str(), exe.c_str(), "--role", "api", "--listen", listen.c_str(), "--data", pattern,
                    "--content", content.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 600 && token_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            token_ = ReadFile(dir_ / "demo-token");
            while (!token_.empty() && token_.back() == '\n') token_.pop_back();
        }
        httplib::Client client("127.0.0.1", port_);
        for (int i = 0; i < 100; ++i) {
            if (const auto res = client.Get("/healthz"); res && res->status == 200) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reached only if no probe was answered with 200; clearing the token makes Ok() false even
        // though the file was written.
        token_.clear();
    }
    // Waits for the process after asking it to stop, so that it is not still writing when its
    // directory is removed. The pid check matters: kill with -1, the initial value, would signal
    // all the processes this user may signal.
    ~ServiceProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool Ok() const { return !token_.empty(); }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Token() const { return token_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The header holds spaces, so it is quoted as one shell word; Wrk passes its arguments through
    // a shell.
    std::string AuthHeader() const { return "-H " + Quoted("Authorization: Bearer " + token_); }

private:
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string token_;
};

// nginx serving one file as a static file (a worker per core, no access log), as the reference
// for what the service's own replies could cost.
class StaticNginx {
public:
    StaticNginx(const std::string& name, const std::string& bytes) {
        char pattern[] = "/tmp/quillora-bench-nginx-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        // mkdtemp creates the directory for its owner only. When nginx is started as root its
        // workers run as another user, so the path to the file is opened for reading.
        dir_ = pattern;
        ::chmod(pattern, 0755);
        std::filesystem::create_directories(dir_ / "www");
        ::chmod((dir_ / "www").c_str(), 0755);
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before nginx is started. The same holds for the configuration below, which keeps the
        // temporary paths inside this directory.
        std::ofstream(dir_ / "www" / name, std::ios::binary) << bytes;
        ::chmod((dir_ / "www" / name).c_str(), 0644);
        port_ = FreePort();
        std::ofstream(dir_ / "nginx.conf")
            << "worker_processes auto;\npid " << (dir_ / "nginx.pid").string() << ";\nerror_log "
            << (dir_ / "error.log").string() << " warn;\nevents { worker_connections 8192; }\nhttp {\n"
            << "  access_log off;\n  client_body_temp_path " << (dir_ / "body").string()
            << ";\n  proxy_temp_path " << (dir_ / "proxy").string() << ";\n  fastcgi_temp_path "
            << (dir_ / "fcgi").string() << ";\n  uwsgi_temp_path " << (dir_ / "uwsgi").string()
            << ";\n  scgi_temp_path " << (dir_ / "scgi").string()
            << ";\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
            << "    location / { root " << (dir_ / "www").string()
            << "; default_type \"application/json; charset=utf-8\"; }\n  }\n}\n";
        // With this configuration nginx puts itself in the background, so the command returns
        // while the master goes on running. Its pid therefore has to come from the pid file
        // instead of from fork.
        const std::string command = "/usr/sbin/nginx -p " + Quoted(dir_.string()) + " -c " +
                                    Quoted((dir_ / "nginx.conf").string()) + " -e " +
                                    Quoted((dir_ / "error.log").string()) + " 2>/dev/null";
        ok_ = std::system(command.c_str()) == 0;
        // Leaves the master time to write its pid file. A file still missing after this gives pid
        // 0, and Ok() is then false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pid_ = static_cast<pid_t>(std::atol(ReadFile(dir_ / "nginx.pid").c_str()));
        ok_ = ok_ && pid_ > 0;
    }
    // The background master is not a child of this process, so waitpid cannot be used. Signal 0
    // only tests whether the pid still exists, and the loop polls with it for up to 100 x 20 ms =
    // 2 s after asking for a graceful quit.
    ~StaticNginx() {
        if (pid_ > 0) {
            ::kill(pid_, SIGQUIT);
            for (int i = 0; i < 100 && ::kill(pid_, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool Ok() const { return ok_; }
    // The master's pid. Requests are served by its worker processes, whose time TreeCpuSeconds
    // adds as that of child processes.
    pid_t Pid() const { return pid_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::filesystem::path dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A subject and its reference under the same load, alternating, `rounds` of `seconds` each: the
// rate of each and the CPU seconds per request of the process trees that served them.
struct SideBySide {
    // The rates are means over the rounds, whereas the CPU figures are microseconds per request
    // over all rounds together.
    double subjectPerSecond = 0, referencePerSecond = 0;
    double subjectCpuUs = 0, referenceCpuUs = 0;
    long failures = 0;
};
// Subject and reference are wrk arguments ending in a URL, and the pids are the roots of the
// process trees whose CPU time is charged to them. Both may name the same process, because the two
// sides run one after the other and not at once.
SideBySide Alternate(const std::string& subject, pid_t subjectPid, const std::string& reference,
                     pid_t referencePid, int rounds, double seconds) {
    SideBySide out;
    double subjectCpu = 0, referenceCpu = 0;
    long subjectRequests = 0, referenceRequests = 0;
    char duration[32];
    // Becomes " -d2s " for 2 seconds; a fraction would be rounded to a whole second.
    std::snprintf(duration, sizeof duration, " -d%.0fs ", seconds);
    for (int round = 0; round < rounds; ++round) {
        for (int half = 0; half < 2; ++half) {
            // Round 0 runs subject then reference, round 1 the reverse, and round 2 is like round
            // 0, so neither side is regularly the first.
            const bool isSubject = (round + half) % 2 == 0;
            const pid_t pid = isSubject ? subjectPid : referencePid;
            const double before = TreeCpuSeconds(pid);
            const WrkResult r = Wrk(std::string(duration) + (isSubject ? subject : reference));
            const double used = TreeCpuSeconds(pid) - before;
            out.failures += r.non2xx + r.errors;
            (isSubject ? out.subjectPerSecond : out.referencePerSecond) += r.perSecond / rounds;
            (isSubject ? subjectCpu : referenceCpu) += used;
            (isSubject ? subjectRequests : referenceRequests) += r.requests;
        }
    }
    // 1.5 CPU seconds over 60000 requests are 25 microseconds each. Totals are divided instead of
    // averaging rounds, so a round counts by the requests it served.
    out.subjectCpuUs = subjectRequests > 0 ? subjectCpu * 1e6 / double(subjectRequests) : 0;
    out.referenceCpuUs = referenceRequests > 0 ? referenceCpu * 1e6 / double(referenceRequests) : 0;
    return out;
}

constexpr const char* kModule = "/SarvettoAPI/api/LessonModule/M101";

// The lesson module from the real binary against nginx serving the same bytes as a file.
void BM_LessonGetVsNginxStatic(benchmark::State& state) {
    if (!HaveWrk()) return state.SkipWithError("no wrk (scripts/install-deps installs it)");
    ServiceProcess service;
    if (!service.Ok()) return state.SkipWithError("quillora-services did not start");
    httplib::Client client("127.0.0.1", service.Port());
    const auto module = client.Get(kModule, {{"Authorization", "Bearer " + service.Token()}});
    if (!module || module->status != 200) return state.SkipWithError("the lesson GET failed");
    // nginx gets the very body the service returned, so both sides send the same number of content
    // bytes.
    StaticNginx nginx("M101.json", module->body);
    if (!nginx.Ok()) return state.SkipWithError("nginx did not start");
    SideBySide r;
    for (auto _ : state) {
        r = Alternate("-t4 -c32 " + service.AuthHeader() + " " + service.Url(kModule), service.Pid(),
                      "-t4 -c32 " + nginx.Url("/M101.json"), nginx.Pid(), 3, 2);
    }
    state.counters["lesson_per_s"] = r.subjectPerSecond;
    state.counters["static_per_s"] = r.referencePerSecond;
    state.counters["ratio"] = r.referencePerSecond > 0 ? r.subjectPerSecond / r.referencePerSecond : 0;
    state.counters["lesson_cpu_us"] = r.subjectCpuUs;
    state.counters["static_cpu_us"] = r.referenceCpuUs;
    state.counters["failures"] = double(r.failures);
}
BENCHMARK(BM_LessonGetVsNginxStatic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Learner/Records, pages of 100, under 16 connections against one; then 64 pages of 1000 at
// once, and the process's peak resident memory through it all.
void BM_RecordPages(benchmark::State& state) {
    if (!HaveWrk()) return state.SkipWithError("no wrk (scripts/install-deps installs it)");
    ServiceProcess service;
    if (!service.Ok()) return state.SkipWithError("quillora-services did not start");
    {
        // Lives in a block of its own, so that this connection is closed before the measuring
        // starts.
        httplib::Client client("127.0.0.1", service.Port());
        client.set_keep_alive(true);
        const httplib::Headers headers{{"Authorization", "Bearer " + service.Token()},
                                       {"X-HTTP-Method-Override", "POST"}};
        // 1200 records, each with its own id, are more than the largest page of 1000 asked for
        // below. A failure ends the benchmark, because short pages would make the figures look
        // better than they are.
        for (int i = 0; i < 1200; ++i) {
            const auto body = nlohmann::json{{"id", "page-" + std::to_string(i)},
                                             {"text", "Hi! I'm Emma."},
                                             {"score", 72.5},
                                             {"wordScores", {80.0, 65.0}}};
            const auto res = client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS", headers,
                                         body.dump(), "application/json");
            if (!res || res->status != 200) return state.SkipWithError("a record was not stored");
        }
    }
    const std::string page = service.AuthHeader() + " " + service.Url("/SarvettoAPI/api/Learner/Records");
    SideBySide r;
    WrkResult big;
    for (auto _ : state) {
        // Subject and reference are the same process here and differ only in connections, 16
        // against 1, so the comparison shows what concurrency gains.
        r = Alternate("-t4 -c16 " + page, service.Pid(), "-t1 -c1 " + page, service.Pid(), 3, 2);
        big = Wrk("-t4 -c64 -d3s " + service.AuthHeader() + " " +
                  service.Url("/SarvettoAPI/api/Learner/Records?limit=1000"));
    }
    state.counters["pages_per_s"] = r.subjectPerSecond;
    state.counters["one_connection_per_s"] = r.referencePerSecond;
    state.counters["cpu_us_per_page"] = r.subjectCpuUs;
    state.counters["pages_of_1000_per_s"] = big.perSecond;
    // Covers the process since its start, including the storing of the records, and is read while
    // the service still runs.
    state.counters["peak_rss_MB"] = PeakRssMegabytes(service.Pid());
    state.counters["failures"] = double(r.failures + big.non2xx + big.errors);
}
BENCHMARK(BM_RecordPages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Lesson GETs through nginx and 2 API replicas against one replica reached directly.
void BM_LessonGetsBehindNginx(benchmark::State& state) {
    if (!HaveWrk()) return state.SkipWithError("no wrk (scripts/install-deps installs it)");
    Cluster cluster(2, 1);
    if (!cluster.Ok())
        return state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
    const std::string auth = "-H " + Quoted("Authorization: Bearer " + cluster.Token());
    const std::string through =
        "-t4 -c64 " + auth + " http://127.0.0.1:" + std::to_string(cluster.Port()) + kModule;
    const std::string direct =
        "-t4 -c64 " + auth + " http://127.0.0.1:" + std::to_string(cluster.ReplicaPort("api-1")) + kModule;
    // Stands for both sides in Alternate. Through nginx a second replica shares the work, so CPU
    // time per request would mean little, and it is not reported.
    const pid_t replica = static_cast<pid_t>(std::atol(cluster.ReadState("replicas/api-1.pid").c_str()));
    SideBySide r;
    for (auto _ : state) r = Alternate(through, replica, direct, replica, 3, 2);
    state.counters["cluster_per_s"] = r.subjectPerSecond;
    state.counters["direct_one_per_s"] = r.referencePerSecond;
    state.counters["ratio"] = r.referencePerSecond > 0 ? r.subjectPerSecond / r.referencePerSecond : 0;
    state.counters["failures"] = double(r.failures);
}
BENCHMARK(BM_LessonGetsBehindNginx)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// `clients` keep-alive connections, each from an address of its own (127.0.0.2, 127.0.0.3, …),
// sending `request` over and over for `seconds`: the replies by status.
struct ManyClients {
    long requests = 0;
    std::map<int, long> statuses;
    long broken = 0;  // connections that failed or closed mid-reply
    double seconds = 0;
};
ManyClients RunManyClients(int port, int clients, const std::string& request, double seconds) {
    // The buffer keeps what has arrived but not yet been parsed, since a reply can come in several
    // pieces. A descriptor of -1 marks a connection that never opened or is already closed.
    struct Connection {
        int fd = -1;
        std::string in;
    };
    ManyClients out;
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Connection> connections(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(0x7F000000u + 2u + static_cast<std::uint32_t>(i));
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        target.sin_port = htons(static_cast<std::uint16_t>(port));
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(fd);
            ++out.broken;
            continue;
        }
        connections[static_cast<std::size_t>(i)].fd = fd;
        epoll_event event{};
        event.events = EPOLLIN;
        // The index comes back with the event and leads straight to the connection. The vector is
        // not resized after this, so indexes and references into it stay valid.
        event.data.u32 = static_cast<std::uint32_t>(i);
        ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end =
        start + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    // One request per connection starts the exchange; from here on a new one is sent only after a
    // complete reply. The clock started after the connections were made, so connecting is not part
    // of the time.
    for (auto& c : connections) {
        if (c.fd >= 0) ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    std::vector<epoll_event> events(256);
    char buffer[65536];
    int open = clients - static_cast<int>(out.broken);
    // Ends when the last connection closes. After the time is up a connection closes on its next
    // complete reply, and 5 s of grace bounds the wait for replies that do not come.
    while (open > 0 && std::chrono::steady_clock::now() < end + std::chrono::seconds(5)) {
        const int n = ::epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
        for (int e = 0; e < n; ++e) {
            auto& c = connections[events[static_cast<std::size_t>(e)].data.u32];
            const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            // The peer closed the connection or reading failed. Closing the descriptor also takes
            // it out of the epoll set, as no other descriptor refers to the socket.
            if (got <= 0) {
                ::close(c.fd);
                c.fd = -1;
                --open;
                ++out.broken;
                continue;
            }
            c.in.append(buffer, static_cast<std::size_t>(got));
            // Takes as many complete replies from the buffer as it holds and leaves the rest for
            // the next read. A reply is complete once the head, the 4 bytes of the blank line and
            // the body are there: a head of 150 bytes and a length of 1000 need 1154.
            for (;;) {
                const auto headEnd = c.in.find("\r\n\r\n");
                if (headEnd == std::string::npos) break;
                std::string head = c.in.substr(0, headEnd);
                // Header names may come in either case, so a lower-case copy is searched while the
                // buffer itself stays as received.
                std::transform(head.begin(), head.end(), head.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                // The label is 15 characters long, and stoul skips the blank after it. A head
                // without this field is taken to have no body.
                const auto length = head.find("content-length:");
                const std::size_t body =
                    length == std::string::npos ? 0 : std::stoul(head.substr(length + 15));
                if (c.in.size() < headEnd + 4 + body) break;
                // In a status line such as HTTP/1.1 200 the code starts at offset 9.
                const int status = c.in.size() > 12 ? std::atoi(c.in.c_str() + 9) : 0;
                ++out.statuses[status];
                ++out.requests;
                const bool closing = head.find("connection: close") != std::string::npos;
                c.in.erase(0, headEnd + 4 + body);
                if (closing || std::chrono::steady_clock::now() >= end) {
                    ::close(c.fd);
                    c.fd = -1;
                    --open;
                    break;
                }
                ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL);
            }
        }
    }
    // Connections still open after the grace time are closed here and are not counted as broken.
    for (auto& c : connections) {
        if (c.fd >= 0) ::close(c.fd);
    }
    ::close(poller);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return out;
}

// 600 learners at once, each from an address of its own, through nginx to 2 API replicas: the
// limits count each learner, not nginx, so none is refused.
void BM_SixHundredClientsBehindNginx(benchmark::State& state) {
    Cluster cluster(2, 1);
    if (!cluster.Ok())
        return state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
    // Written out by hand because the sockets are driven without an HTTP library. HTTP/1.1 keeps a
    // connection open unless told otherwise, and the empty line at the end completes the request.
    const std::string request = std::string("GET ") + kModule +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + cluster.Token() +
                                "\r\n\r\n";
    ManyClients r;
    for (auto _ : state) r = RunManyClients(cluster.Port(), 600, request, 4.0);
    long failed = 0;
    // Sums the replies of all other statuses, so a 503 appears both here and in its own counter.
    // Broken connections have no status and are counted apart.
    for (const auto& [status, count] : r.statuses) {
        if (status != 200) failed += count;
    }
    state.counters["requests"] = double(r.requests);
    state.counters["per_s"] = r.seconds > 0 ? double(r.requests) / r.seconds : 0;
    state.counters["status_503"] = double(r.statuses.count(503) ? r.statuses.at(503) : 0);
    state.counters["not_200"] = double(failed);
    state.counters["broken_connections"] = double(r.broken);
}
BENCHMARK(BM_SixHundredClientsBehindNginx)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 64 clients post learning records through nginx while PostgreSQL is stopped for 6 s and
// started again. A client that does not send a failed record again loses every record answered
// with anything but 200 (the app's outbox, when it is there, sends them again); the counters say
// how many records were made, answered 200, stored, and stored more than once.
void BM_RecordsThroughADatabaseOutage(benchmark::State& state) {
    Cluster cluster(2, 1);
    if (!cluster.Ok())
        return state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
    constexpr int kClients = 64;
    std::atomic<long> made{0}, acknowledged{0}, unavailable{0}, otherFailures{0};
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", cluster.Port());
                client.set_keep_alive(true);
                client.set_read_timeout(30, 0);
                const httplib::Headers headers{{"X-HTTP-Method-Override", "POST"},
                                               {"Authorization", "Bearer " + cluster.Token()}};
                // The next id follows whatever the answer was, so a refused record is not tried
                // again.
                for (int i = 0; !stop; ++i) {
                    const auto body =
                        nlohmann::json{{"id", "outage-" + std::to_string(c) + "-" + std::to_string(i)},
                                       {"text", "Hi! I'm Emma."},
                                       {"score", 72.5}};
                    // Counted before the post, so that a record whose reply does not arrive still
                    // belongs to the total that losses are measured against.
                    ++made;
                    const auto res = client.Post("/SarvettoAPI/api/LessonModule/M101/Sentences/1/ERS",
                                                 headers, body.dump(), "application/json");
                    if (res && res->status == 200) {
                        ++acknowledged;
                    } else if (res && (res->status == 503 || res->status == 502)) {
                        // A 502, nginx's answer when it cannot get a valid reply from a replica,
                        // is counted here as well and reported under answered_503.
                        ++unavailable;
                    } else {
                        ++otherFailures;
                    }
                }
            });
        }
        // 2 s of normal running, about 6 s without the database, then 3 s to recover, while the
        // clients go on posting throughout.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cluster.Script({"stop-db"}, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(6));
        cluster.Script({"start-db"}, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        // The joins let requests under way finish, so the counters are final before the database
        // is asked.
        stop = true;
        for (auto& t : clients) t.join();
    }
    std::string output;
    cluster.Script(
        {"psql", "-X", "-q", "-t", "-A", "-c",
         "SELECT COUNT(*), COUNT(DISTINCT scorer_id) FROM records WHERE scorer_id LIKE 'outage-%'"},
        &output);
    // The unaligned output without headers looks like 1200|1198. atol stops at the bar and gives
    // the row count, and the number after the bar counts different ids. Without a bar in the
    // output the second is taken as 0.
    const long stored = std::atol(output.c_str());
    const auto bar = output.find('|');
    const long distinct = bar == std::string::npos ? 0 : std::atol(output.c_str() + bar + 1);
    state.counters["made"] = double(made);
    state.counters["answered_200"] = double(acknowledged);
    state.counters["answered_503"] = double(unavailable);
    state.counters["other_failures"] = double(otherFailures);
    state.counters["stored"] = double(stored);
    // Rows beyond the first for an id: 1200 rows with 1198 ids give 2.
    state.counters["stored_twice"] = double(stored - distinct);
    // Measured by what the database holds, not by the answers: a record stored although its reply
    // got lost is not lost. With 1300 made and 1198 different ids stored, 102 are.
    state.counters["lost"] = double(made - distinct);
}
BENCHMARK(BM_RecordsThroughADatabaseOutage)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// ---- the same outage with the app's outbox: the app's own code from the record on

// The HTTP client of one app, counting what its requests were answered.
class CountingHttp final : public quillora::HttpClient {
public:
    // Keeps a share of the request, so that its status can still be read after completion even if
    // the sender has let go of its own.
    std::shared_ptr<quillora::HttpRequest> Send(quillora::HttpRequestSpec spec) override {
        auto request = curl_.Send(std::move(spec));
        waiting_.push_back(request);
        ++sent;
        return request;
    }
    void Poll() override {
        curl_.Poll();
        // The predicate also counts. That is sound because it runs once per element, and a
        // finished request is removed in the same pass, so it is not counted again. Transfers
        // without one of the listed statuses fall under the other failures.
        std::erase_if(waiting_, [this](const std::shared_ptr<quillora::HttpRequest>& r) {
            if (!r->Done()) return false;
            const long status = r->Response().status;
            if (status == 200) {
                ++answered200;
            } else if (status == 502 || status == 503) {
                ++unavailable;
            } else {
                ++otherFailures;
            }
            return true;
        });
    }
    std::size_t InFlight() const override { return curl_.InFlight(); }

    // Plain numbers without a lock: the benchmark steps the apps on one thread, and the outage
    // thread does not touch them.
    long sent = 0, answered200 = 0, unavailable = 0, otherFailures = 0;

private:
    quillora::CurlHttp curl_;
    std::vector<std::shared_ptr<quillora::HttpRequest>> waiting_;
};

// A learner who practises without pause: a record, its first sending awaited, the next.
class RecordMaker : public quillora::ComponentOf<RecordMaker> {
public:
    static constexpr std::string_view ComponentName = "RecordMaker";
    quillora::Ref<quillora::LearningRecord> Records{this, "Records"};
    int client = 0;
    bool making = true;
    long made = 0;

    void Start() override { StartTask(Make()); }
    // A coroutine that handles one record at a time: the next is made only when the awaited send
    // has completed. Clearing `making` therefore takes effect after the current send, and the
    // record already made is still passed on.
    quillora::Task<> Make() {
        while (making) {
            quillora::VoiceRecord record;
            // The count before its increment serves as the serial number, so client 3 makes
            // outbox-3-0, outbox-3-1 and so on, without repeats across clients.
            record.id = "outbox-" + std::to_string(client) + "-" + std::to_string(made);
            record.text = "Hi! I'm Emma.";
            record.score = 72.5f;
            ++made;
            co_await Records->SentenceRecordSend(record, 1);
        }
    }
};

// One app as far as its learning records go, in a data directory of its own.
struct RecordingApp {
    // Wires the parts together: the maker hands records to the LearningRecord, whose Outbox is the
    // sender built here, and the engine is given this object's HTTP client. The poll hook and the
    // engine keep the address of that client, so the object must stay where it was built; the
    // benchmark holds it by unique_ptr.
    RecordingApp(const std::filesystem::path& dir, int client)
        : engine(Services(), quillora::Files(dir / "data", dir / "cache")) {
        engine.Log().SetEcho(false);
        engine.AddPollHook([this] { http.Poll(); });
        auto& records = engine.Root().AddChild("LearningRecord").AddComponent<quillora::LearningRecord>();
        sender = &quillora::BuildRecordSender(engine.Root());
        records.Outbox = *sender;
        maker = &engine.Root().AddChild("RecordMaker").AddComponent<RecordMaker>();
        maker->Records = records;
        maker->client = client;
        // Set last, so that the first frame does not include the time spent on construction.
        last = std::chrono::steady_clock::now();
    }
    quillora::EngineServices Services() {
        quillora::EngineServices services;
        services.http = &http;
        return services;
    }
    // One frame of the time since the last.
    void Step() {
        const auto now = std::chrono::steady_clock::now();
        engine.Step(std::chrono::duration<float>(now - last).count());
        last = now;
    }
    // Must stay declared before the engine. Members are built in this order, so Services() can
    // give out a client that exists already, and they are destroyed in reverse, so the engine goes
    // while its client is still there.
    CountingHttp http;
    quillora::Engine engine;
    quillora::RecordSender* sender = nullptr;
    RecordMaker* maker = nullptr;
    std::chrono::steady_clock::time_point last;
};

// 64 apps making records through nginx while PostgreSQL is stopped for 6 s and started again, as
// in the benchmark above; then the apps go on until their outboxes are empty (at most 5 min).
// Every record an app made must be stored once.
void BM_RecordsThroughADatabaseOutageWithTheOutbox(benchmark::State& state) {
    Cluster cluster(2, 1);
    if (!cluster.Ok())
        return state.SkipWithError(("scripts/cluster start failed: " + cluster.Error()).c_str());
    constexpr int kClients = 64;
    char pattern[] = "/tmp/quillora-outbox-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return state.SkipWithError("no temporary directory");
    const std::filesystem::path dir = pattern;
    // These settings are static and thus shared by all the apps in the process. They are set
    // before the first app is made and put back at the end, so that they do not carry over into
    // other code.
    quillora::SystemSetting::ApiLinkUrl =
        "http://127.0.0.1:" + std::to_string(cluster.Port()) + "/SarvettoAPI/api/";
    quillora::SystemLoadingCtrl::ModuleID = "M101";
    quillora::SystemLoadingCtrl::token = cluster.Token();
    long made = 0, sent = 0, answered200 = 0, unavailable = 0, otherFailures = 0, waiting = 0;
    double drainSeconds = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<RecordingApp>> apps;
        for (int c = 0; c < kClients; ++c)
            apps.push_back(std::make_unique<RecordingApp>(dir / std::to_string(c), c));
        // Written by the outage thread and read by this one, hence atomic. The makers' own flags
        // are plain and are cleared from this thread, between steps.
        std::atomic<bool> making{true};
        // The operator's side, as above: the database away for 6 s, 3 s more of records after.
        std::thread outage([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            cluster.Script({"stop-db"}, nullptr);
            std::this_thread::sleep_for(std::chrono::seconds(6));
            cluster.Script({"start-db"}, nullptr);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            making = false;
        });
        const auto stepAll = [&apps] {
            // All 64 apps take one frame in turn on this thread. The short pause keeps the loop
            // from using a whole core when there is nothing to do.
            for (auto& app : apps) app->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        while (making) stepAll();
        outage.join();
        for (auto& app : apps) app->maker->making = false;
        const auto drainStart = std::chrono::steady_clock::now();
        const auto drainLimit = drainStart + std::chrono::minutes(5);
        // Records waiting in the outboxes plus requests still under way. Only reaching zero
        // matters, so it does no harm if a record is counted in both.
        const auto left = [&apps] {
            std::size_t n = 0;
            for (auto& app : apps) n += app->sender->Waiting() + app->http.InFlight();
            return n;
        };
        while (left() > 0 && std::chrono::steady_clock::now() < drainLimit) {
            // Fifty frames between checks, at least 50 x 200 microseconds = 10 ms. This makes the
            // drain time slightly coarse but spares asking all the apps after each frame.
            for (int i = 0; i < 50; ++i) stepAll();
        }
        drainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
        for (auto& app : apps) {
            made += app->maker->made;
            sent += app->http.sent;
            answered200 += app->http.answered200;
            unavailable += app->http.unavailable;
            otherFailures += app->http.otherFailures;
            // Zero after a full drain; anything else means that the 5-minute limit ended the wait.
            waiting += static_cast<long>(app->sender->Waiting());
        }
    }
    std::string output;
    cluster.Script(
        {"psql", "-X", "-q", "-t", "-A", "-c",
         "SELECT COUNT(*), COUNT(DISTINCT scorer_id) FROM records WHERE scorer_id LIKE 'outbox-%'"},
        &output);
    const long stored = std::atol(output.c_str());
    const auto bar = output.find('|');
    const long distinct = bar == std::string::npos ? 0 : std::atol(output.c_str() + bar + 1);
    // The apps went out of scope with the loop body, so no engine is using these settings or the
    // directories removed below.
    quillora::SystemLoadingCtrl::ResetForTests();
    quillora::SystemSetting::ResetForTests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["made"] = double(made);
    state.counters["posts"] = double(sent);
    // Posts beyond the first per record: 1300 posts for 1000 records made are 300 repeats.
    state.counters["sent_again"] = double(sent - made);
    state.counters["answered_200"] = double(answered200);
    state.counters["answered_503"] = double(unavailable);
    state.counters["other_failures"] = double(otherFailures);
    state.counters["still_waiting"] = double(waiting);
    state.counters["drain_s"] = drainSeconds;
    state.counters["stored"] = double(stored);
    // Shows whether a repeated post of a record that was already stored added a second row, for
    // instance when the first reply was lost in the outage.
    state.counters["stored_twice"] = double(stored - distinct);
    state.counters["lost"] = double(made - distinct);
}
BENCHMARK(BM_RecordsThroughADatabaseOutageWithTheOutbox)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
