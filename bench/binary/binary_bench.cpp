// The programs a learner runs, measured from outside as a learner's machine would see them: the
// real `quillora --headless --control -` started as its own process and driven through its
// control channel one frame at a time, and (where a virtual X server can be started) the desktop
// window. Memory is the process's peak resident size (VmHWM of /proc/<pid>/status), frames are
// the wall time of one "step" command's round trip, CPU is the process's user and system time
// from /proc/<pid>/stat. Lessons come from the benchmarks' lesson server, their clips in the
// formats lesson services serve (16 kHz mono 32 kbit/s, 22.05 kHz mono 64 kbit/s, 44.1 kHz
// stereo 128 kbit/s).
//
// The frames of a lesson's load are paced like the window's (one every 1/30 s while work is in
// flight), so transfers and decoding spread over frames as they would for a learner.
// QUILLORA_BENCH_DETAIL=1 prints each stage's slowest frames to standard error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/lesson_server.hpp"
#include "platform/core/widgets.hpp"
#include "platform/video/mpv_video_player.hpp"
#include "progress/progress_store.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"
#include "tests/platform/render/picture_fixtures.hpp"

namespace quillora::bench {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::filesystem::path BinDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::filesystem::path WorkDir() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("quillora-binary-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "runtime");
        std::filesystem::permissions(d / "runtime", std::filesystem::perms::owner_all);
        return d;
    }();
    return dir;
}

LessonServer& Server() {
    static LessonServer server;
    return server;
}

// The app's settings point at the lesson server and a private data folder.
void AppEnvironment() {
    const std::string base = Server().Base();
    setenv("QUILLORA_API_URL", (base + "api/").c_str(), 1);
    setenv("QUILLORA_ERS_URL", (base + "ers/").c_str(), 1);
    setenv("QUILLORA_SENTENCE_URL", (base + "daily/").c_str(), 1);
    setenv("QUILLORA_DATA_DIR", (WorkDir() / "data").c_str(), 1);
    setenv("QUILLORA_CACHE_DIR", (WorkDir() / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (WorkDir() / "runtime").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// ---- a program of the build as a child process

class Child {
public:
    // Standard input and output are pipes when `control`; otherwise both are /dev/null.
    Child(const std::vector<std::string>& argv, bool control) {
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (control && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return;
        // Spawned without copying this process (its server threads and buffers), as a shell
        // would start the program.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (control) {
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        started_ = Clock::now();
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (control) {
            close(in[0]);
            close(out[1]);
            in_ = in[1];
            out_ = out[0];
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    // Sends one command and waits for its answer; null when the program said nothing in time.
    std::optional<json> Ask(const std::string& command, double* ms = nullptr, double timeoutSeconds = 60) {
        const auto start = Clock::now();
        const std::string line = command + "\n";
        if (in_ < 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        auto reply = ReadLine(timeoutSeconds);
        if (ms != nullptr) *ms = Ms(Clock::now() - start);
        if (!reply) return {};
        json j = json::parse(*reply, nullptr, false);
        if (j.is_discarded()) return {};
        return j;
    }

    // The first line the program writes, or null.
    std::optional<std::string> ReadLine(double timeoutSeconds) {
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(timeoutSeconds));
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const int left = static_cast<int>(Ms(end - Clock::now()));
            if (left <= 0 || out_ < 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char chunk[65536];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void Stop() {
        if (pid_ <= 0) return;
        if (in_ >= 0) {
            const char quit[] = "{\"cmd\":\"quit\"}\n";
            [[maybe_unused]] const ssize_t w = write(in_, quit, sizeof quit - 1);
            close(in_);
            in_ = -1;
        } else {
            kill(pid_, SIGTERM);
        }
        for (int i = 0; i < 300 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    Clock::time_point started_;
};

// ---- what /proc tells of a process

long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
    return -1;
}

double PeakMb(pid_t pid) { return static_cast<double>(StatusKb(pid, "VmHWM")) / 1024.0; }

struct Libraries {
    int count = 0;
    bool player = false;  // the video library or its codecs
};

Libraries SharedLibraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(in, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos) paths.insert(path);
    }
    Libraries libs;
    libs.count = static_cast<int>(paths.size());
    for (const auto& p : paths) {
        const auto name = std::filesystem::path(p).filename().string();
        if (name.starts_with("libmpv") || name.starts_with("libavcodec") || name.starts_with("libavformat"))
            libs.player = true;
    }
    return libs;
}

// CPU time the main thread has had, in ms (the scheduler's own count, to the nanosecond).
double MainThreadCpuMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e6;
}

int Threads(pid_t pid) { return static_cast<int>(StatusKb(pid, "Threads")); }

// User and system time of every thread, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    // Fields 14 and 15 of the file; the list starts at field 3.
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// Share of one core the process used over `seconds` from now.
double CpuShare(pid_t pid, double seconds) {
    const double before = CpuSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = Ms(Clock::now() - start) / 1000;
    return 100 * (CpuSeconds(pid) - before) / wall;
}

// ---- the headless app

std::string App() { return (BinDir() / "quillora").string(); }

std::unique_ptr<Child> StartHeadless(double* firstFrameMs = nullptr) {
    AppEnvironment();
    auto app = std::make_unique<Child>(std::vector<std::string>{App(), "--headless", "--control", "-"}, true);
    const auto reply = app->Ask(R"({"cmd":"step"})");
    if (firstFrameMs != nullptr) *firstFrameMs = reply ? Ms(Clock::now() - app->Started()) : 0;
    return app;
}

// One frame seen from outside: the wall time of its step's round trip, and the main thread's
// CPU time in it (on a machine busy with other work the first includes the time others ran).
struct Frame {
    double wallMs = 0;
    double cpuMs = 0;
};

// Steps one frame at a time, paced like the window while work is in flight, until `done` says
// so on a frame's answer; every frame in `frames`. False when the app stopped answering or
// `maxFrames` passed.
bool StepUntil(Child& app, const std::function<bool(const json&)>& done, std::vector<Frame>& frames,
               int maxFrames = 9000) {
    constexpr auto Period = std::chrono::microseconds(33333);
    for (int i = 0; i < maxFrames; ++i) {
        const auto start = Clock::now();
        Frame frame;
        const double cpuBefore = MainThreadCpuMs(app.Pid());
        const auto reply = app.Ask(R"({"cmd":"step"})", &frame.wallMs);
        frame.cpuMs = MainThreadCpuMs(app.Pid()) - cpuBefore;
        if (!reply || !reply->value("ok", false)) return false;
        frames.push_back(frame);
        if (done(*reply)) return true;
        if (reply->value("in_flight", 0) > 0) std::this_thread::sleep_until(start + Period);
    }
    return false;
}

struct LessonLoad {
    bool ok = false;
    Frame worst;        // of the frames after the lesson scene's first, each measure's own worst
    Frame sceneSwitch;  // the frame the lesson scene was built in
    double readyMs = 0;
    int rowsShown = 0;
    int audioFailed = 0;
    std::vector<Frame> frames;
};

// Opens lesson `lesson` and steps until its rows and their audio have settled.
LessonLoad OpenLesson(Child& app, const std::string& lesson) {
    LessonLoad load;
    app.Ask(R"({"cmd":"log"})");
    const json open = {{"cmd", "open_url"}, {"text", "quillora://open?LessonId=" + lesson + "&token=bench"}};
    if (!app.Ask(open.dump())) return load;
    std::vector<Frame> before;
    if (!StepUntil(
            app, [](const json& r) { return r.value("scene", "") == "LessonSpeak"; }, before, 600))
        return load;
    load.sceneSwitch = before.back();
    const auto start = Clock::now();
    bool sawWork = false;
    int quiet = 0;
    load.ok = StepUntil(
        app,
        [&](const json& r) {
            if (r.value("in_flight", 0) > 0) {
                sawWork = true;
                quiet = 0;
            } else {
                ++quiet;
            }
            return sawWork && quiet >= 15;
        },
        load.frames);
    load.readyMs = Ms(Clock::now() - start);
    for (const Frame& f : load.frames) {
        load.worst.wallMs = std::max(load.worst.wallMs, f.wallMs);
        load.worst.cpuMs = std::max(load.worst.cpuMs, f.cpuMs);
    }
    if (const auto log = app.Ask(R"({"cmd":"log"})"); log && log->contains("lines")) {
        for (const auto& l : (*log)["lines"])
            if (l.is_string() && l.get<std::string>().find("audio failed") != std::string::npos)
                ++load.audioFailed;
    }
    if (const auto tree = app.Ask(R"({"cmd":"tree"})")) {
        std::function<void(const json&)> walk = [&](const json& e) {
            if (e.value("active", false) && e.value("name", "").starts_with("LessonSentenceObj"))
                ++load.rowsShown;
            if (e.contains("children"))
                for (const auto& c : e["children"]) walk(c);
        };
        walk((*tree)["root"]);
    }
    if (std::getenv("QUILLORA_BENCH_DETAIL") != nullptr) {
        auto sorted = load.frames;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Frame& a, const Frame& b) { return a.cpuMs > b.cpuMs; });
        std::fprintf(stderr, "%s: switch %.1f ms (CPU %.1f), slowest (CPU / wall)", lesson.c_str(),
                     load.sceneSwitch.wallMs, load.sceneSwitch.cpuMs);
        for (std::size_t i = 0; i < 6 && i < sorted.size(); ++i)
            std::fprintf(stderr, " %.1f/%.1f", sorted[i].cpuMs, sorted[i].wallMs);
        std::fprintf(stderr, " ms of %zu frames\n", sorted.size());
    }
    return load;
}

// The title scene: peak memory, libraries mapped and the worst of its first two seconds.
void BM_BinaryTitle(benchmark::State& state) {
    double peak = 0, worst = 0;
    Libraries libs;
    int threads = 0;
    for (auto _ : state) {
        auto app = StartHeadless();
        std::vector<Frame> frames;
        int n = 0;
        StepUntil(
            *app, [&](const json&) { return ++n >= 60; }, frames);
        for (const Frame& f : frames) worst = std::max(worst, f.cpuMs);
        peak = std::max(peak, PeakMb(app->Pid()));
        libs = SharedLibraries(app->Pid());
        threads = Threads(app->Pid());
    }
    state.counters["peak_MB"] = peak;
    state.counters["libraries"] = libs.count;
    state.counters["video_library_mapped"] = libs.player ? 1 : 0;
    state.counters["threads"] = threads;
    state.counters["worst_frame_cpu_ms"] = worst;
}
BENCHMARK(BM_BinaryTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

// A lesson of `rows` rows whose clips are in format `format`: peak memory, the worst frame of
// its load, and how many rows got their audio.
void BM_BinaryLesson(benchmark::State& state, int rows, const std::string& format) {
    std::vector<double> worst, worstWall, peaks;
    LessonLoad last;
    for (auto _ : state) {
        auto app = StartHeadless();
        last = OpenLesson(*app, "rows" + std::to_string(rows) + "-" + format);
        if (!last.ok) {
            state.SkipWithError("the lesson did not settle");
            return;
        }
        worst.push_back(last.worst.cpuMs);
        worstWall.push_back(last.worst.wallMs);
        peaks.push_back(PeakMb(app->Pid()));
        state.counters["libraries"] = SharedLibraries(app->Pid()).count;
    }
    std::sort(worst.begin(), worst.end());
    std::sort(worstWall.begin(), worstWall.end());
    state.counters["peak_MB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["worst_frame_cpu_ms"] = worst[worst.size() / 2];
    state.counters["worst_frame_wall_ms"] = worstWall[worstWall.size() / 2];
    state.counters["scene_switch_cpu_ms"] = last.sceneSwitch.cpuMs;
    state.counters["ready_ms"] = last.readyMs;
    state.counters["rows_shown"] = last.rowsShown;
    state.counters["rows_with_audio"] = last.rowsShown - last.audioFailed;
}
BENCHMARK_CAPTURE(BM_BinaryLesson, 50_16m32, 50, std::string("16m32"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 50_22m64, 50, std::string("22m64"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 50_44s128, 50, std::string("44s128"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 200_16m32, 200, std::string("16m32"))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 200_22m64, 200, std::string("22m64"))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 200_44s128, 200, std::string("44s128"))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLesson, 500_44s128, 500, std::string("44s128"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- the learner's kept progress

// Today's date key on this machine's clock, as the app reads it.
std::int32_t TodayKey() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// Leaves in the app's data folder the store a learner would have after `takes` takes over the
// last `days` days: three of four on the rows of lesson `lesson` (`rows` rows), the rest on
// daily sentences, each with six scored words. No recordings: their copies are not read when a
// lesson or the progress screen opens. Unless `matching`, the rows' takes are of an older wording
// of each row, so that no row takes a mark (what the store's reading costs, without the marks'
// drawing).
bool SeedProgress(int takes, int days, const std::string& lesson, int rows, bool matching = true) {
    const std::filesystem::path data = WorkDir() / "data";
    std::error_code ec;
    for (const char* extra : {"", "-wal", "-shm"})
        std::filesystem::remove(data / (std::string(ProgressStore::FileName) + extra), ec);
    std::filesystem::remove_all(data / ProgressStore::TakesFolder, ec);
    // A learner with a history has seen the tour: nothing lies over the lesson.
    std::filesystem::create_directories(data, ec);
    std::ofstream(data / "first.txt") << " \n";
    ProgressStore store(data, nullptr);
    if (!store.Open()) return false;
    const std::int32_t today = TodayKey();
    for (int i = 0; i < takes; ++i) {
        const std::int32_t day = AddDays(today, -(i % std::max(1, days)));
        TakeRecord t;
        if (i % 4 == 3) {
            t.sentence.kind = TakeKind::Daily;
            t.sentence.day = day;
            t.sentence.no = i % 5 + 1;
            t.sentence.text = "Daily sentence " + std::to_string(t.sentence.no) + ".";
        } else {
            t.sentence.kind = TakeKind::Single;
            t.sentence.lessonId = lesson;
            t.sentence.moduleId = "M-" + lesson;
            t.sentence.no = i % rows + 1;
            t.sentence.text = LessonRowText(i % rows) + (matching ? "" : " (an older wording)");
        }
        t.score = static_cast<float>(35 + (i * 37) % 65);
        for (int w = 0; w < 6; ++w)
            t.words.push_back(
                {"word" + std::to_string((i + w * 7) % 40), static_cast<float>((i * 13 + w * 29) % 100)});
        t.takenAt = {day / 10000, day / 100 % 100, day % 100, 8 + i % 12, i % 60, 0};
        t.seconds = 3.5;
        if (!store.Add(t)) return false;
    }
    return true;
}

// The benchmarks' lesson with a filled store; false (and the benchmark skipped) when the store
// could not be filled.
constexpr const char* SeededLesson = "rows50-16m32";
bool Seeded(benchmark::State& state, int takes, bool matching = true) {
    if (SeedProgress(takes, 365, SeededLesson, 50, matching)) return true;
    state.SkipWithError("the store could not be filled");
    return false;
}

int ActiveNamed(const json& tree, const std::string& name) {
    int n = 0;
    std::function<void(const json&)> walk = [&](const json& e) {
        if (!e.value("active", false)) return;
        if (e.value("name", "") == name) ++n;
        if (e.contains("children"))
            for (const auto& c : e["children"]) walk(c);
    };
    walk(tree["root"]);
    return n;
}

// The worst main-thread CPU of `frames` frames with nothing to do.
double IdleWorstCpuMs(Child& app, int frames) {
    double worst = 0;
    for (int i = 0; i < frames; ++i) {
        const double before = MainThreadCpuMs(app.Pid());
        if (!app.Ask(R"({"cmd":"step"})")) break;
        worst = std::max(worst, MainThreadCpuMs(app.Pid()) - before);
    }
    return worst;
}

// A lesson of 50 rows opened with `takes` takes in the store (a quarter of them daily): the worst
// frame of its load (the rows take their marks from the store in the frame the module arrives),
// the worst of 60 idle frames after it, and how many rows show a mark.
void BM_BinaryLessonWithStoredTakes(benchmark::State& state, int takes, bool matching) {
    if (!Seeded(state, takes, matching)) return;
    std::vector<double> worst, idle;
    int marked = 0;
    for (auto _ : state) {
        auto app = StartHeadless();
        const LessonLoad load = OpenLesson(*app, SeededLesson);
        if (!load.ok) {
            state.SkipWithError("the lesson did not settle");
            return;
        }
        worst.push_back(load.worst.cpuMs);
        idle.push_back(IdleWorstCpuMs(*app, 60));
        if (const auto tree = app->Ask(R"({"cmd":"tree"})")) marked = ActiveNamed(*tree, "RowScoreMark");
    }
    std::sort(worst.begin(), worst.end());
    std::sort(idle.begin(), idle.end());
    state.counters["stored_takes"] = takes;
    state.counters["load_worst_frame_cpu_ms"] = worst[worst.size() / 2];
    state.counters["idle_worst_frame_cpu_ms"] = idle[idle.size() / 2];
    state.counters["rows_marked"] = marked;
}
BENCHMARK_CAPTURE(BM_BinaryLessonWithStoredTakes, none, 0, true)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLessonWithStoredTakes, 10000, 10000, true)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BinaryLessonWithStoredTakes, 10000_no_marks, 10000, false)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The progress screen over a year of daily practice (5,000 takes): the frame it opens in (the
// tap's own), seen from outside and as the main thread's CPU.
void BM_BinaryProgressScreen(benchmark::State& state) {
    if (!Seeded(state, 5000)) return;
    std::vector<double> cpu, wall;
    int words = 0;
    for (auto _ : state) {
        auto app = StartHeadless();
        if (!OpenLesson(*app, SeededLesson).ok) {
            state.SkipWithError("the lesson did not settle");
            return;
        }
        app->Ask(R"({"cmd":"tap","name":"SystemMenuBtn"})");
        app->Ask(R"({"cmd":"step","frames":40})");
        double ms = 0;
        const double before = MainThreadCpuMs(app->Pid());
        const auto reply = app->Ask(R"({"cmd":"tap","name":"MyProgressBtn"})", &ms);
        const double used = MainThreadCpuMs(app->Pid()) - before;
        if (!reply || !reply->value("received", "").ends_with("/MyProgressBtn")) {
            state.SkipWithError("the progress screen did not open");
            return;
        }
        cpu.push_back(used);
        wall.push_back(ms);
        if (const auto tree = app->Ask(R"({"cmd":"tree"})")) {
            words = 0;
            for (int i = 0; i < 10; ++i) words += ActiveNamed(*tree, "ProgressWeakWord" + std::to_string(i));
        }
        app->Ask(R"({"cmd":"tap","name":"ProgressCloseBtn"})");
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    state.counters["open_frame_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["open_frame_wall_ms"] = wall[wall.size() / 2];
    state.counters["weak_words_shown"] = words;
}
BENCHMARK(BM_BinaryProgressScreen)->Iterations(5)->Unit(benchmark::kMillisecond);

// From starting the program to the answer of its first frame, beside the program starting and
// leaving at once (--help): what the dynamic loader and the libraries' start-up cost.
void BM_BinaryStartToFirstFrame(benchmark::State& state) {
    std::vector<double> first, bare;
    for (auto _ : state) {
        double ms = 0;
        StartHeadless(&ms);
        first.push_back(ms);
        Child help({App(), "--help"}, true);
        help.ReadLine(10);
        bare.push_back(Ms(Clock::now() - help.Started()));
    }
    std::sort(first.begin(), first.end());
    std::sort(bare.begin(), bare.end());
    state.counters["first_frame_ms"] = first[first.size() / 2];
    state.counters["bare_start_ms"] = bare[bare.size() / 2];
}
BENCHMARK(BM_BinaryStartToFirstFrame)->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- the desktop window under a virtual X server

class VirtualDisplay {
public:
    VirtualDisplay() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        for (int n = 150; n < 200; ++n) {
            const std::string number = std::to_string(n);
            const std::filesystem::path socket = std::filesystem::path("/tmp/.X11-unix") / ("X" + number);
            const std::filesystem::path lock = std::filesystem::path("/tmp") / (".X" + number + "-lock");
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
            name_ = std::string(1, ':').append(number);
            server_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", name_, "-screen", "0",
                                                                       "1920x1080x24", "-nolisten", "tcp"},
                                              false);
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!std::filesystem::exists(socket)) {
                server_.reset();
                name_.clear();
            }
            return;
        }
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::unique_ptr<Child> server_;
};

// The desktop window on a lesson of 50 rows: peak memory once it has settled, and the CPU it
// takes while nothing moves.
void BM_DesktopLesson(benchmark::State& state, const std::string& format) {
    VirtualDisplay display;
    if (display.Name().empty()) {
        state.SkipWithError("no virtual X server (Xvfb)");
        return;
    }
    AppEnvironment();
    setenv("DISPLAY", display.Name().c_str(), 1);
    double peak = 0, cpu = 0;
    int libraries = 0;
    for (auto _ : state) {
        Child app({App(), "quillora://open?LessonId=rows50-" + format + "&token=bench"}, false);
        // Settled: five quiet seconds after loading (the clips take a few seconds at most).
        std::this_thread::sleep_for(std::chrono::seconds(8));
        if (!app.Running()) {
            state.SkipWithError("the desktop app ended");
            return;
        }
        cpu = CpuShare(app.Pid(), 5);
        peak = PeakMb(app.Pid());
        libraries = SharedLibraries(app.Pid()).count;
    }
    unsetenv("DISPLAY");
    state.counters["peak_MB"] = peak;
    state.counters["idle_cpu_percent"] = cpu;
    state.counters["libraries"] = libraries;
}
BENCHMARK_CAPTURE(BM_DesktopLesson, 22m64, std::string("22m64"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DesktopLesson, 44s128, std::string("44s128"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The desktop window at rest in each state a learner leaves it in: the lesson list, follow-read
// waiting for its start, its result shown, role-play waiting for its start. Driven through the
// window's control channel; each state settles 3 s, then its CPU is read over 5 s.
void BM_DesktopAtRest(benchmark::State& state) {
    VirtualDisplay display;
    if (display.Name().empty()) {
        state.SkipWithError("no virtual X server (Xvfb)");
        return;
    }
    AppEnvironment();
    setenv("DISPLAY", display.Name().c_str(), 1);
    const auto voice = WorkDir() / "voice.wav";
    {
        const auto wav = testing::MakeWav(testing::Sine(180, 3.0, 8000), 1, 8000, testing::WavFormat::Pcm16);
        std::ofstream(voice, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    // A learner who has seen the guided tour (it lies over the screen the first time).
    std::filesystem::create_directories(WorkDir() / "data");
    std::ofstream(WorkDir() / "data" / "first.txt").put('1');
    std::ofstream(WorkDir() / "data" / "first_daily.txt").put('1');
    const bool detail = std::getenv("QUILLORA_BENCH_DETAIL") != nullptr;
    for (auto _ : state) {
        Child app({App(), "--control", "-", "--mic-wav", voice.string()}, true);
        auto ask = [&](const std::string& command) {
            const auto reply = app.Ask(command, nullptr, 120);
            if (detail)
                std::fprintf(stderr, "%s -> %s\n", command.c_str(),
                             reply ? reply->dump().substr(0, 120).c_str() : "(none)");
            return reply && reply->value("ok", false);
        };
        auto rest = [&](const char* counter) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            state.counters[counter] = CpuShare(app.Pid(), 5);
        };
        const json open = {{"cmd", "open_url"},
                           {"text", "quillora://open?LessonId=rows12-16m32&token=bench"}};
        if (!ask(open.dump()) ||
            !ask(R"({"cmd":"until","name":"LessonSentenceObj#0","shown":true,"max_frames":3000})") ||
            !ask(R"({"cmd":"until","idle":true})")) {
            state.SkipWithError("the lesson did not open");
            return;
        }
        rest("list_cpu_percent");
        // Role-play as the first of the lesson's two speakers, then follow-read to its result.
        ask(R"({"cmd":"tap","name":"OptionCharactorBtn"})");
        ask(R"({"cmd":"step","frames":15})");
        if (ask(R"({"cmd":"tap","name":"OptionMenuBBtnObj#1"})")) rest("role_play_waiting_cpu_percent");
        ask(R"({"cmd":"tap","name":"SetStoryUIBtn"})");
        rest("follow_read_waiting_cpu_percent");
        ask(R"({"cmd":"tap","name":"ToStartPractice"})");
        if (ask(R"({"cmd":"until","name":"StoryRecordResultRoot","shown":true,"max_frames":20000})")) {
            ask(R"({"cmd":"until","idle":true,"max_frames":20000})");
            rest("follow_read_result_cpu_percent");
        }
        state.counters["peak_MB"] = PeakMb(app.Pid());
    }
    unsetenv("DISPLAY");
}
BENCHMARK(BM_DesktopAtRest)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the video card's back end

// In a fresh process (so the library is not loaded yet): from making the player to its first
// picture, as the card does on the desktop; then the threads left once it is unloaded.
int FirstPicture(const std::string& url) {
    const int threadsBefore = Threads(getpid());
    const auto start = Clock::now();
    MpvVideoOptions options;
    options.drawPictures = true;
    MpvVideoPlayer player(options);
    player.Load(url);
    player.Play();
    double firstMs = -1;
    while (Ms(Clock::now() - start) < 10000) {
        player.Update(1.0f / 30);
        if (player.Picture() != nullptr) {
            firstMs = Ms(Clock::now() - start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const int threadsPlaying = Threads(getpid());
    const double peakPlaying = PeakMb(getpid());
    player.Unload();
    const json out = {{"first_picture_ms", firstMs},
                      {"threads_playing", threadsPlaying - threadsBefore},
                      {"threads_after_close", Threads(getpid()) - threadsBefore},
                      {"peak_MB", peakPlaying}};
    std::printf("%s\n", out.dump().c_str());
    return firstMs >= 0 ? 0 : 1;
}

void BM_VideoFirstPicture(benchmark::State& state) {
    std::ifstream in(QUILLORA_SAMPLE_VIDEO, std::ios::binary);
    const std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (video.empty()) {
        state.SkipWithError("no sample video");
        return;
    }
    httplib::Server server;
    server.Get("/video.mp4", [&video](const httplib::Request&, httplib::Response& res) {
        res.set_content(video, "video/mp4");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/video.mp4";
    std::vector<double> first;
    json last;
    for (auto _ : state) {
        Child child({(BinDir() / "quillora_binary_bench").string(), "--first-picture", url}, true);
        const auto line = child.ReadLine(20);
        last = line ? json::parse(*line, nullptr, false) : json();
        if (!last.is_object() || last.value("first_picture_ms", -1.0) < 0) {
            state.SkipWithError("no picture");
            break;
        }
        first.push_back(last.value("first_picture_ms", 0.0));
    }
    server.stop();
    thread.join();
    if (first.empty()) return;
    std::sort(first.begin(), first.end());
    state.counters["first_picture_ms"] = first[first.size() / 2];
    state.counters["threads_playing"] = last.value("threads_playing", 0);
    state.counters["threads_after_close"] = last.value("threads_after_close", 0);
}
BENCHMARK(BM_VideoFirstPicture)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- hostile peers

// Day files, scoring replies and lesson replies a broken or hostile service could send, each made
// here (no binary fixture in the tree; the pictures come from the tests' picture fixtures).
std::string DayJson(int sentences, const std::string& text) {
    std::string out = R"({"Data":[)";
    for (int i = 0; i < sentences; ++i) {
        if (i > 0) out += ',';
        out += R"({"Date":"20250101","TextEn":")" + text + R"(","TextCht":"早安。","No":)" +
               std::to_string(i + 1) + "}";
    }
    return out + "]}";
}

std::string Words(std::size_t bytes, bool blanks) {
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) text += blanks ? "good morning " : "goodmorning";
    text.resize(bytes);
    return text;
}

// Serves what each case asks for: a lesson, a day, its audio, the scorer and its picture.
struct HostileServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string dayFile = DayJson(5, "Good morning.");
    std::string dayAudio;
    std::string module;
    std::string scoring = R"({"Id":"1","AudioUrl":"","ImageUrl":"","Score":85.0,"WordScores":[85.0]})";
    bool endlessScoring = false;
    std::string picture;
    std::size_t rowAudioBytes = 0;

    HostileServer() {
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server.Get(R"(/api/Lesson/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(LessonHeaderJson(req.matches[1]), "application/json");
        });
        server.Get(R"(/api/LessonModule/.*)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(module, "application/json");
        });
        // A row's audio: as many bytes as the case says, never a clip.
        server.Get(R"(/media/\d+\.mp3)", [this](const httplib::Request&, httplib::Response& res) {
            const std::size_t total = rowAudioBytes;
            res.set_content_provider(total, "audio/mpeg",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         static const std::string zeros(1 << 20, '\0');
                                         (void)offset;
                                         return sink.write(zeros.data(), std::min(length, zeros.size()));
                                     });
        });
        server.Get(R"(/daily/\d+/\d+/\d+\.json)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(dayFile, "application/json");
        });
        server.Get(R"(/daily/\d+/\d+/\d+_\d+\.mp3)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(dayAudio, "audio/mpeg");
        });
        // Read through a content reader: httplib would parse a form body of more than 8 KiB as a
        // form and refuse it (the app sends the WAV as the scorer expects, without a type).
        server.Post(R"(/ers/ERS)", [this](const httplib::Request&, httplib::Response& res,
                                          const httplib::ContentReader& read) {
            read([](const char*, std::size_t) { return true; });
            std::lock_guard lock(mutex);
            if (endlessScoring) {
                res.set_chunked_content_provider("application/json",
                                                 [](std::size_t, httplib::DataSink& sink) {
                                                     static const std::string chunk(64 * 1024, ' ');
                                                     return sink.write(chunk.data(), chunk.size());
                                                 });
                return;
            }
            res.set_content(scoring, "application/json");
        });
        server.Get(R"(/picture)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex);
            res.set_content(picture, "image/png");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~HostileServer() {
        server.stop();
        thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};

struct HostileOutcome {
    bool answering = true;  // false: a frame did not end within the wait
    Frame worst;            // of the frames after the trigger
    double peakMb = 0;
    double seconds = 0;  // from the trigger until the app had settled
    json tree;
    std::vector<std::string> log;
};

// Steps one frame at a time, paced like the window, until work has been in flight and then 30
// frames in a row had none (or 150 frames passed without any), every frame's times into `out`.
void Settle(Child& app, HostileOutcome& out, int maxFrames = 3000) {
    constexpr auto Period = std::chrono::microseconds(33333);
    const auto start = Clock::now();
    int quiet = 0;
    bool sawWork = false;
    for (int i = 0; i < maxFrames && quiet < (sawWork ? 30 : 150); ++i) {
        const auto frameStart = Clock::now();
        Frame frame;
        const double cpuBefore = MainThreadCpuMs(app.Pid());
        const auto reply = app.Ask(R"({"cmd":"step"})", &frame.wallMs, 20);
        frame.cpuMs = MainThreadCpuMs(app.Pid()) - cpuBefore;
        out.worst.wallMs = std::max(out.worst.wallMs, frame.wallMs);
        out.worst.cpuMs = std::max(out.worst.cpuMs, frame.cpuMs);
        if (!reply) {
            out.answering = false;
            break;
        }
        if (reply->value("in_flight", 0) > 0) {
            sawWork = true;
            quiet = 0;
        } else {
            ++quiet;
        }
        std::this_thread::sleep_until(frameStart + Period);
    }
    out.seconds = Ms(Clock::now() - start) / 1000;
}

HostileServer& Hostile() {
    static HostileServer server;
    return server;
}

// The headless app against the hostile server, on its daily screen (no lesson) once settled.
std::unique_ptr<Child> StartAgainstHostile(const char* runMode) {
    AppEnvironment();
    const std::string base = Hostile().Base();
    setenv("QUILLORA_API_URL", (base + "api/").c_str(), 1);
    setenv("QUILLORA_ERS_URL", (base + "ers/").c_str(), 1);
    setenv("QUILLORA_SENTENCE_URL", (base + "daily/").c_str(), 1);
    setenv("QUILLORA_RUN_MODE", runMode, 1);
    const auto voice = WorkDir() / "voice.wav";
    if (!std::filesystem::exists(voice)) {
        const auto wav =
            testing::MakeWav(testing::Sine(180, 3.0, 16000), 1, 16000, testing::WavFormat::Pcm16);
        std::ofstream(voice, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    std::filesystem::create_directories(WorkDir() / "data");
    std::ofstream(WorkDir() / "data" / "first.txt").put('1');
    std::ofstream(WorkDir() / "data" / "first_daily.txt").put('1');
    auto app = std::make_unique<Child>(
        std::vector<std::string>{App(), "--headless", "--control", "-", "--mic-wav", voice.string()}, true);
    unsetenv("QUILLORA_RUN_MODE");
    return app;
}

// Waits until the daily screen has its day.
void OnDailyScreen(Child& app) {
    app.Ask(R"({"cmd":"until","name":"EveryDaySentencesRoot","max_frames":300})", nullptr, 60);
    app.Ask(R"({"cmd":"step","frames":2})", nullptr, 60);
    app.Ask(R"({"cmd":"until","idle":true})", nullptr, 60);
    app.Ask(R"({"cmd":"step","frames":2})", nullptr, 60);
}

void Report(benchmark::State& state, Child& app, HostileOutcome& out) {
    out.peakMb = PeakMb(app.Pid());
    if (out.answering) {
        if (auto tree = app.Ask(R"({"cmd":"tree"})", nullptr, 20)) out.tree = (*tree)["root"];
        if (auto log = app.Ask(R"({"cmd":"log"})", nullptr, 20); log && log->contains("lines"))
            for (const auto& l : (*log)["lines"])
                if (l.is_string()) out.log.push_back(l.get<std::string>());
    }
    state.counters["answering"] = out.answering ? 1 : 0;
    state.counters["worst_frame_wall_ms"] = out.worst.wallMs;
    state.counters["worst_frame_cpu_ms"] = out.worst.cpuMs;
    state.counters["peak_MB"] = out.peakMb;
    state.counters["settled_s"] = out.seconds;
    if (std::getenv("QUILLORA_BENCH_DETAIL") != nullptr)
        for (const auto& line : out.log) std::fprintf(stderr, "  log: %s\n", line.substr(0, 200).c_str());
}

const json* NamedIn(const json& e, const std::string& name) {
    if (!e.is_object()) return nullptr;
    if (e.value("name", "") == name) return &e;
    if (e.contains("children"))
        for (const auto& c : e["children"])
            if (const json* found = NamedIn(c, name)) return found;
    return nullptr;
}

// A day file as the daily screen receives it when it opens: the frames from the program's start
// until it has settled, the start-up and the screen's first frames included.
void BM_HostileDayFile(benchmark::State& state, std::string (*dayFile)()) {
    {
        std::string body = dayFile();
        state.counters["reply_MB"] = static_cast<double>(body.size()) / (1 << 20);
        std::lock_guard lock(Hostile().mutex);
        Hostile().dayFile = std::move(body);
    }
    for (auto _ : state) {
        auto app = StartAgainstHostile("official");
        HostileOutcome out;
        // The program's first frame builds the title scene; the daily scene follows.
        app->Ask(R"({"cmd":"until","name":"EveryDaySentencesRoot","max_frames":300})", nullptr, 60);
        Settle(*app, out);
        Report(state, *app, out);
        const json* text = NamedIn(out.tree, "MyText");
        state.counters["first_page_text_bytes"] =
            text != nullptr ? static_cast<double>(text->value("text", "").size()) : -1;
    }
}
BENCHMARK_CAPTURE(BM_HostileDayFile, plain, [] { return DayJson(5, "Good morning."); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileDayFile, sentence_20MiB, [] { return DayJson(1, Words(20u << 20, true)); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileDayFile, word_2MiB, [] { return DayJson(1, Words(2u << 20, false)); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileDayFile, brackets_8MiB, [] { return std::string(8u << 20, '['); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileDayFile, million_sentences, [] { return DayJson(1000000, "Hi."); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileDayFile, sentences_in_1MiB, [] { return DayJson(18000, "Hi."); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The daily sentence's audio button on a clip a lesson row refuses: 5 MB, 5 minutes of
// 44.1 kHz stereo.
void BM_HostileDailyAudio(benchmark::State& state) {
    {
        const auto piece = testing::EncodeMp3(testing::Sine(220, 10.0, 44100, 2), 2, 44100, 128, false);
        std::string audio;
        while (audio.size() < 5'000'000)
            audio.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        std::lock_guard lock(Hostile().mutex);
        Hostile().dayFile = DayJson(5, "Good morning.");
        Hostile().dayAudio = std::move(audio);
        state.counters["clip_MB"] = static_cast<double>(Hostile().dayAudio.size()) / 1e6;
    }
    for (auto _ : state) {
        auto app = StartAgainstHostile("official");
        OnDailyScreen(*app);
        const double before = PeakMb(app->Pid());
        HostileOutcome out;
        Frame tap;
        app->Ask(R"({"cmd":"tap","name":"EveryDaySpeakSound"})", &tap.wallMs, 20);
        Settle(*app, out);
        out.worst.wallMs = std::max(out.worst.wallMs, tap.wallMs);
        Report(state, *app, out);
        state.counters["peak_MB_before_tap"] = before;
        const json* button = NamedIn(out.tree, "EveryDaySpeakSound");
        state.counters["playing"] = button != nullptr && button->contains("children") &&
                                            button->at("children")[0].value("picture", "") == "pause"
                                        ? 1
                                        : 0;
    }
}
BENCHMARK(BM_HostileDailyAudio)->Iterations(1)->Unit(benchmark::kMillisecond);

// A take recorded on the daily screen in the run mode "beta" and scored: the scorer's reply, then
// (for a reply with a picture address) the picture, as `configure` sets them up.
void BM_HostileScoring(benchmark::State& state, const std::function<void(HostileServer&)>& configure) {
    {
        std::lock_guard lock(Hostile().mutex);
        Hostile().dayFile = DayJson(5, "Good morning.");
        Hostile().endlessScoring = false;
        Hostile().scoring = R"({"Id":"1","AudioUrl":"","ImageUrl":"","Score":85.0,"WordScores":[85.0]})";
        configure(Hostile());
    }
    for (auto _ : state) {
        auto app = StartAgainstHostile("beta");
        OnDailyScreen(*app);
        app->Ask(R"({"cmd":"tap","name":"EveryDaySpeakRecord"})", nullptr, 20);
        app->Ask(R"({"cmd":"step","frames":40})", nullptr, 20);
        app->Ask(R"({"cmd":"tap","name":"EveryDaySpeakRecordStart"})", nullptr, 20);
        app->Ask(R"({"cmd":"step","frames":45})", nullptr, 20);
        HostileOutcome out;
        Frame tap;
        app->Ask(R"({"cmd":"tap","name":"EveryDaySpeakRecordIng"})", &tap.wallMs, 20);
        Settle(*app, out);
        out.worst.wallMs = std::max(out.worst.wallMs, tap.wallMs);
        Report(state, *app, out);
        const json* picture = NamedIn(out.tree, "RecordRusultScoreImage");
        state.counters["picture_shown"] =
            picture != nullptr && picture->contains("texture") && picture->at("texture").is_array() ? 1 : 0;
    }
    std::lock_guard lock(Hostile().mutex);
    Hostile().endlessScoring = false;
}
std::string WithPicture() {
    return R"({"Id":"1","AudioUrl":"","ImageUrl":")" + Hostile().Base() +
           R"(picture","Score":85.0,"WordScores":[85.0]})";
}
BENCHMARK_CAPTURE(BM_HostileScoring, endless_chunked_reply, [](HostileServer& s) { s.endlessScoring = true; })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, brackets_16MiB,
                  [](HostileServer& s) { s.scoring = std::string(16u << 20, '['); })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, picture_png_truncated_275B,
                  [](HostileServer& s) {
                      s.scoring = WithPicture();
                      s.picture = testing::TruncatedPng();
                  })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, picture_png_zeros_4096,
                  [](HostileServer& s) {
                      s.scoring = WithPicture();
                      s.picture = testing::ZeroPng(4096);
                  })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, picture_png_zeros_2048,
                  [](HostileServer& s) {
                      s.scoring = WithPicture();
                      s.picture = testing::ZeroPng(2048);
                  })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, picture_jpeg_4096_3000_scans,
                  [](HostileServer& s) {
                      s.scoring = WithPicture();
                      s.picture = testing::ProgressiveJpeg(4096, 3000);
                  })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileScoring, picture_jpeg_2048_3000_scans,
                  [](HostileServer& s) {
                      s.scoring = WithPicture();
                      s.picture = testing::ProgressiveJpeg(2048, 3000);
                  })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A lesson whose module is `module`, with rows' audio of `rowAudioBytes` each.
void BM_HostileLesson(benchmark::State& state, std::string (*module)(), std::size_t rowAudioBytes) {
    {
        std::lock_guard lock(Hostile().mutex);
        Hostile().module = module();
        Hostile().rowAudioBytes = rowAudioBytes;
    }
    for (auto _ : state) {
        auto app = StartAgainstHostile("official");
        OnDailyScreen(*app);
        HostileOutcome out;
        app->Ask(R"({"cmd":"open_url","text":"quillora://open?LessonId=L1&token=bench"})", nullptr, 20);
        Settle(*app, out, 9000);
        Report(state, *app, out);
    }
}
BENCHMARK_CAPTURE(
    BM_HostileLesson, module_brackets_8MiB, [] { return std::string((8u << 20) - 16, '['); }, std::size_t{0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(
    BM_HostileLesson, four_rows_audio_200MiB, [] { return LessonModuleJson(4, Hostile().Base() + "media/"); },
    std::size_t{200} << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillora::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--first-picture") return quillora::bench::FirstPicture(argv[2]);
    // A program that has left closes its end of the pipe; writing to it is then only an error.
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(quillora::bench::WorkDir(), ec);
    return 0;
}
