// The headless app as a learner meets it: peak memory at each stage (start-up scene, a lesson
// of 12 / 50 / 200 rows with their clips, a recording on top), the worst frame while a lesson
// loads, frames of the lesson scene with the real fonts (idle, and while a row's audio
// arrives), and the time from start to the first frame.
//
// Memory is the peak resident size (VmHWM) a fresh process of this program reads of itself
// after running one stage, so no stage inherits another's peak. The lesson service, media and
// scorer are served from the parent process on a free port.
//
// QUILLORA_BENCH_DETAIL=1 adds where the time and memory go: the slowest frames of a load, and
// for a stage run alone the resident memory by mapping, the allocator's totals and the open
// font faces. A stage alone: `quillora_app_bench --serve` prints the address of its lesson
// server and serves until stopped; then, with QUILLORA_API_URL=<address>api/ (and
// QUILLORA_ERS_URL=<address>ers/ for a recording), `quillora_app_bench --stage lesson --rows 200`
// (or --stage title, --stage record) prints that stage's figures as one JSON line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "apps/control_channel.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "bench/app/lesson_server.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/curl_http.hpp"
#include "platform/http/fake_http.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/font_library.hpp"
#include "platform/render/font_text_measurer.hpp"
#include "platform/render/renderer.hpp"
#include "runtime/app_options.hpp"
#include "runtime/app_runtime.hpp"
#include "scenes/scenes.hpp"
#include "speech/record_level_meter.hpp"
#include "speech/single_record_ui.hpp"

namespace quillora::bench {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One frame's length, in real time and in the main thread's own CPU time: on a machine busy
// with other work the first includes the time others ran, the second only our own work.
struct FrameTimer {
    Clock::time_point wallStart;
    double cpuStart = 0;
    void Start() {
        wallStart = Clock::now();
        cpuStart = ThreadCpuMs();
    }
    std::pair<double, double> Stop() const {
        return {Ms(Clock::now() - wallStart), ThreadCpuMs() - cpuStart};
    }
};

std::filesystem::path SelfPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::filesystem::path WorkDir() {
    auto dir = std::filesystem::temp_directory_path() / ("quillora-app-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::strtol(line.c_str() + n + 1, nullptr, 10);
    }
    return -1;
}

// ---- a child process: its standard output, and how long it took

struct ChildResult {
    std::string output;
    int status = -1;
    double firstLineMs = 0;  // from fork to the first line of output
};

ChildResult RunChild(const std::vector<std::string>& argv, const std::string& input = {}) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return {};
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        close(in[1]);
        close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty()) {
        const ssize_t w = write(in[1], input.data(), input.size());
        (void)w;
    }
    close(in[1]);
    ChildResult result;
    char buffer[4096];
    bool sawLine = false;
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (!sawLine && result.output.find('\n') != std::string::npos) {
            sawLine = true;
            result.firstLineMs = Ms(Clock::now() - started);
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// ---- the stages, each run in a child

std::vector<LessonSentenceBtn*> RowsOf(Element& root) {
    std::vector<LessonSentenceBtn*> rows;
    std::function<void(Element&)> walk = [&](Element& e) {
        if (auto* row = e.GetComponent<LessonSentenceBtn>(); row != nullptr && row->MyData != nullptr)
            rows.push_back(row);
        for (std::size_t i = 0; i < e.ChildCount(); ++i) walk(e.Child(i));
    };
    walk(root);
    return rows;
}

bool AllClipsReady(const std::vector<LessonSentenceBtn*>& rows) {
    return std::all_of(rows.begin(), rows.end(), [](LessonSentenceBtn* r) { return r->source != nullptr; });
}

void WriteVoiceWav(const std::filesystem::path& path, double seconds) {
    // 8 kHz mono 16-bit: a tone, as a microphone would hear a voice.
    const int rate = 8000;
    const auto n = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::uint8_t> b(44 + n * 2);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    std::memcpy(b.data(), "RIFF", 4);
    put32(4, 36 + n * 2);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(b.data() + 36, "data", 4);
    put32(40, n * 2);
    for (std::uint32_t i = 0; i < n; ++i)
        put16(44 + i * 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.1))));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs one stage as the headless app does (engine, renderer, control channel) and prints
// {"peak_kb":…,"worst_ms":…,"ready_ms":…} on one line.
int RunStage(const std::string& stage, int rows, const std::string& micWav) {
    AppOptions options;
    options.headless = true;
    options.control = true;
    if (!micWav.empty()) options.micWav = micWav;
    AppRuntime runtime(options);
    Engine& engine = runtime.TheEngine();
    engine.Log().SetEcho(false);
    Renderer renderer(engine, FindAssetsDir());
    ControlChannel channel(engine);

    bool measuring = false;
    double worst = 0, worstCpu = 0;
    FrameTimer timer;
    engine.AddClockHook([&] { timer.Start(); });
    std::vector<std::pair<double, std::int64_t>> frames;
    engine.AddRenderHook([&] {
        if (!measuring) return;
        const auto [wall, cpu] = timer.Stop();
        worst = std::max(worst, wall);
        worstCpu = std::max(worstCpu, cpu);
        frames.emplace_back(cpu, engine.Clock().Frame());
    });
    auto run = [&](const std::string& cmd) { return channel.Handle(cmd); };

    engine.LoadScene("TitleLoading");
    json result;
    if (stage == "title") {
        run(R"({"cmd":"step","frames":60})");
    } else {
        const std::string lesson = "rows" + std::to_string(rows);
        engine.SendMessage("UrlReceiver", "OnOpenUrl", "quillora://open?LessonId=" + lesson + "&token=bench");
        while (engine.SceneName() != "LessonSpeak" && engine.Clock().Frame() < 300) engine.Step(1.0f / 30);
        // From the frame after the scene switch until every row holds its clip.
        measuring = true;
        const auto loadStart = Clock::now();
        std::vector<LessonSentenceBtn*> found;
        for (int i = 0; i < 6000; ++i) {
            engine.Step(1.0f / 30);
            // The clock is virtual but the network is not: give transfers a little real time.
            if (engine.RequestsInFlight() > Mp3Decoder::Pending())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            found = RowsOf(engine.Root());
            if (static_cast<int>(found.size()) == rows && engine.RequestsInFlight() == 0 &&
                AllClipsReady(found))
                break;
        }
        result["ready_ms"] = Ms(Clock::now() - loadStart);
        result["ready_frames"] = engine.Clock().Frame();
        result["rows_ready"] = std::count_if(found.begin(), found.end(), [](auto* r) { return r->source; });
        measuring = false;
        run(R"({"cmd":"step","frames":30})");
        if (stage == "record") {
            run(R"({"cmd":"tap","name":"SetSingleUIBtn"})");
            run(R"({"cmd":"tap","name":"LessonSentenceObj#0"})");
            run(R"({"cmd":"step","frames":30})");
            run(R"({"cmd":"tap","name":"SingleRecordStart"})");
            run(R"({"cmd":"step","frames":150})");
            run(R"({"cmd":"tap","name":"SingleRecordIng"})");
            result["result_shown"] =
                json::parse(
                    run(R"({"cmd":"until","name":"SingleRecordRusult","shown":true,"max_frames":3000})"))
                    .value("ok", false);
            run(R"({"cmd":"until","idle":true})");
            run(R"({"cmd":"step","frames":30})");
        }
    }
    if (std::getenv("QUILLORA_BENCH_DETAIL") != nullptr) {
        std::fprintf(stderr, "live faces %zu\n", FontLibrary::Shared()->LiveFonts());
        const struct mallinfo2 mi = mallinfo2();
        std::fprintf(stderr, "heap arena %zu KB in use %zu KB free %zu KB mmapped %zu KB (%zu)\n",
                     mi.arena / 1024, mi.uordblks / 1024, mi.fordblks / 1024, mi.hblkhd / 1024, mi.hblks);
        std::ifstream in("/proc/self/smaps");
        std::string line, name;
        std::map<std::string, long> rss;
        while (std::getline(in, line)) {
            if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
                const auto slash = line.find('/');
                const auto bracket = line.find('[');
                name = slash != std::string::npos     ? line.substr(slash)
                       : bracket != std::string::npos ? line.substr(bracket)
                                                      : "anon";
            } else if (line.rfind("Rss:", 0) == 0) {
                rss[name] += std::strtol(line.c_str() + 4, nullptr, 10);
            }
        }
        std::vector<std::pair<long, std::string>> sorted;
        for (auto& [n, kb] : rss) sorted.emplace_back(kb, n);
        std::sort(sorted.rbegin(), sorted.rend());
        for (std::size_t i = 0; i < 25 && i < sorted.size(); ++i)
            std::fprintf(stderr, "%6ld KB %s\n", sorted[i].first, sorted[i].second.c_str());
    }
    result["peak_kb"] = StatusKb("VmHWM");
    result["rss_kb"] = StatusKb("VmRSS");
    result["anon_kb"] = StatusKb("RssAnon");
    result["file_kb"] = StatusKb("RssFile");
    result["worst_ms"] = worst;
    result["worst_cpu_ms"] = worstCpu;
    if (std::getenv("QUILLORA_BENCH_DETAIL") != nullptr) {
        std::sort(frames.rbegin(), frames.rend());
        frames.resize(std::min<std::size_t>(frames.size(), 8));
        result["slowest_frames"] = frames;
    }
    std::printf("%s\n", result.dump().c_str());
    return 0;
}

// ---- the benchmarks

LessonServer& Server() {
    static LessonServer server;
    return server;
}

json Stage(const std::string& stage, int rows) {
    static const std::filesystem::path dir = WorkDir();
    static const std::filesystem::path wav = [] {
        auto p = dir / "voice.wav";
        WriteVoiceWav(p, 6.0);
        return p;
    }();
    const std::string base = Server().Base();
    setenv("QUILLORA_API_URL", (base + "api/").c_str(), 1);
    setenv("QUILLORA_ERS_URL", (base + "ers/").c_str(), 1);
    setenv("QUILLORA_SENTENCE_URL", (base + "daily/").c_str(), 1);
    setenv("QUILLORA_DATA_DIR", (dir / "data").c_str(), 1);
    setenv("QUILLORA_CACHE_DIR", (dir / "cache").c_str(), 1);
    const ChildResult r = RunChild(
        {SelfPath().string(), "--stage", stage, "--rows", std::to_string(rows), "--mic-wav", wav.string()});
    const auto line = r.output.substr(0, r.output.find('\n'));
    json j = json::parse(line, nullptr, false);
    return j.is_discarded() ? json::object() : j;
}

// Peak resident memory of a stage, in MB, with the worst frame of a lesson's loading.
void BM_PeakMemory(benchmark::State& state, const std::string& stage, int rows) {
    double peak = 0, ready = 0, readyRows = 0;
    std::vector<double> worstFrames, worstCpu;
    for (auto _ : state) {
        const json j = Stage(stage, rows);
        peak = std::max(peak, j.value("peak_kb", 0.0) / 1024.0);
        worstFrames.push_back(j.value("worst_ms", 0.0));
        worstCpu.push_back(j.value("worst_cpu_ms", 0.0));
        ready = j.value("ready_ms", 0.0);
        readyRows = j.value("rows_ready", 0.0);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["peak_MB"] = peak;
    if (stage != "title") {
        state.counters["worst_frame_wall_ms"] = median(worstFrames);
        state.counters["worst_frame_cpu_ms"] = median(worstCpu);
        state.counters["ready_ms"] = ready;
        state.counters["rows_ready"] = readyRows;
    }
}
BENCHMARK_CAPTURE(BM_PeakMemory, title, std::string("title"), 0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, lesson12, std::string("lesson"), 12)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, lesson50, std::string("lesson"), 50)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, lesson200, std::string("lesson"), 200)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, record12, std::string("record"), 12)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, record50, std::string("record"), 50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, record200, std::string("record"), 200)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// From starting the headless app to its answer after the first frame, beside the same
// program starting and leaving at once (--help).
void BM_StartToFirstFrame(benchmark::State& state) {
    const std::string app = (SelfPath().parent_path() / "quillora").string();
    const std::filesystem::path dir = WorkDir();
    setenv("QUILLORA_DATA_DIR", (dir / "data").c_str(), 1);
    setenv("QUILLORA_CACHE_DIR", (dir / "cache").c_str(), 1);
    std::vector<double> first, bare;
    for (auto _ : state) {
        first.push_back(RunChild({app, "--headless", "--control", "-"},
                                 "{\"cmd\":\"step\",\"frames\":1}\n{\"cmd\":\"quit\"}\n")
                            .firstLineMs);
        bare.push_back(RunChild({app, "--help"}).firstLineMs);
    }
    std::sort(first.begin(), first.end());
    std::sort(bare.begin(), bare.end());
    state.counters["first_frame_ms"] = first[first.size() / 2];
    state.counters["bare_start_ms"] = bare[bare.size() / 2];
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(15)->Unit(benchmark::kMillisecond);

// ---- frames of the lesson scene, in this process, with canned replies and the real fonts

struct LessonFrames {
    FakeHttp http;
    NullAudioOutput audio;
    // A microphone that hears a steady tone, for the frames of a recording.
    WavFileMicrophone microphone{Tone()};
    FixedPermissions permissions{true};
    FontTextMeasurer measurer;
    std::unique_ptr<Engine> engine;
    std::vector<LessonSentenceBtn*> rows;
    // The frames of the load: CPU time in ms by frame number, and the worst in real time.
    std::vector<std::pair<double, std::int64_t>> loadFrames;
    double worstWall = 0;
    FrameTimer timer;
    bool loading = true;

    explicit LessonFrames(int rowCount) {
        EngineServices services;
        services.http = &http;
        services.audio = &audio;
        services.microphone = &microphone;
        services.permissions = &permissions;
        services.textMeasurer = &measurer;
        services.newSoundSource = [this](const SoundSource* copyFrom) { return audio.NewSource(copyFrom); };
        services.requestsInFlight = [this] { return http.InFlight() + Mp3Decoder::Pending(); };
        const auto dir = WorkDir();
        engine = std::make_unique<Engine>(services, Files(dir / "data", dir / "cache"));
        engine->Log().SetEcho(false);
        engine->AddClockHook([this] { audio.Update(engine->Clock().FrameTime()); });
        engine->AddClockHook([this] { microphone.Update(engine->Clock().Time()); });
        engine->AddPollHook([this] { http.Poll(); });
        engine->AddClockHook([this] { timer.Start(); });
        engine->AddRenderHook([this] {
            if (!loading) return;
            const auto [wall, cpu] = timer.Stop();
            worstWall = std::max(worstWall, wall);
            loadFrames.emplace_back(cpu, engine->Clock().Frame());
        });
        RegisterScenes(*engine);
        const std::string api = "http://lessons.test/api/";
        const auto clips = LessonClips();
        http.ReplyText(api + "Lesson/L", LessonHeaderJson("L"));
        http.ReplyText(api + "LessonModule/M-L", LessonModuleJson(rowCount, "http://media.test/"));
        for (int i = 0; i < rowCount; ++i)
            http.ReplyBytes("http://media.test/" + std::to_string(i) + ".mp3",
                            clips[static_cast<std::size_t>(i) % clips.size()]);
        SystemSetting::ResetForTests();
        SystemLoadingCtrl::ResetForTests();
        SoundPlayMgn::ResetForTests();
        SystemSetting::exeMode = "official";
        SystemSetting::ApiLinkUrl = api;
        SystemSetting::SentenceLinkUrl = "http://daily.test/";
        SystemSetting::ERSUrl = "http://ers.test/";
        SystemLoadingCtrl::LessonID = "L";
        SystemLoadingCtrl::token = "bench";
        engine->LoadScene("LessonSpeak");
        for (int i = 0; i < 6000; ++i) {
            engine->Step(1.0f / 30);
            rows = RowsOf(engine->Root());
            if (static_cast<int>(rows.size()) == rowCount && http.InFlight() == 0 && AllClipsReady(rows))
                break;
        }
        loading = false;
        for (int i = 0; i < 30; ++i) engine->Step(1.0f / 30);
    }
    static WavData Tone() {
        WavData tone{8000, 1, std::vector<float>(8000 * 120)};
        for (std::size_t i = 0; i < tone.samples.size(); ++i)
            tone.samples[i] = 0.2f * static_cast<float>(std::sin(2 * 3.14159265358979 * 200 * i / 8000.0));
        return tone;
    }
    double WorstLoadFrame() const {
        double worst = 0;
        for (const auto& f : loadFrames) worst = std::max(worst, f.first);
        return worst;
    }
};

// The slowest frame while a lesson loads, replies canned (every row's audio arrives in the same
// frame): what the frame loop itself costs, without the network's timing. The time reported is
// that frame's.
void BM_LessonWorstLoadingFrame(benchmark::State& state) {
    std::vector<double> worst, worstWall;
    std::int64_t slowest = 0;
    for (auto _ : state) {
        LessonFrames lesson(static_cast<int>(state.range(0)));
        worst.push_back(lesson.WorstLoadFrame());
        worstWall.push_back(lesson.worstWall);
        state.SetIterationTime(worst.back() / 1000);
        auto it = std::max_element(lesson.loadFrames.begin(), lesson.loadFrames.end());
        if (it != lesson.loadFrames.end()) slowest = it->second;
    }
    std::sort(worst.begin(), worst.end());
    std::sort(worstWall.begin(), worstWall.end());
    state.counters["worst_frame_cpu_ms"] = worst[worst.size() / 2];
    state.counters["worst_frame_wall_ms"] = worstWall[worstWall.size() / 2];
    if (std::getenv("QUILLORA_BENCH_DETAIL") != nullptr) {
        LessonFrames lesson(static_cast<int>(state.range(0)));
        auto frames = lesson.loadFrames;
        std::sort(frames.rbegin(), frames.rend());
        for (std::size_t i = 0; i < 6 && i < frames.size(); ++i)
            std::fprintf(stderr, "frame %lld: %.3f ms\n", static_cast<long long>(frames[i].second),
                         frames[i].first);
    }
    state.counters["slowest_frame_no"] = static_cast<double>(slowest);
}
BENCHMARK(BM_LessonWorstLoadingFrame)
    ->Arg(12)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LessonIdleFrame(benchmark::State& state) {
    LessonFrames lesson(static_cast<int>(state.range(0)));
    const auto passes = lesson.engine->LayoutPasses();
    for (auto _ : state) lesson.engine->Step(1.0f / 30);
    state.counters["layouts_per_frame"] = benchmark::Counter(
        static_cast<double>(lesson.engine->LayoutPasses() - passes), benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(lesson.rows.size()) + " rows" +
                   (lesson.measurer.UsesFonts() ? "" : ", no fonts"));
}
BENCHMARK(BM_LessonIdleFrame)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The frame in which one row's audio reply arrives (its download started again), each
// iteration another row; the frames after it that finish the clip are not timed.
void BM_LessonFrameAudioArrives(benchmark::State& state) {
    LessonFrames lesson(static_cast<int>(state.range(0)));
    lesson.http.SetDefaultDelay(1);
    std::size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LessonSentenceBtn& row = *lesson.rows[next++ % lesson.rows.size()];
        const auto before = row.source ? row.source->Clip() : nullptr;
        row.StartTask(row.LoadAudioMgn());  // its first step sends the request
        state.ResumeTiming();
        lesson.engine->Step(1.0f / 30);  // the reply arrives
        state.PauseTiming();
        for (int i = 0; i < 600 && row.source && row.source->Clip() == before; ++i)
            lesson.engine->Step(1.0f / 30);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LessonFrameAudioArrives)->Arg(12)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// What the level meter adds to a frame of the lesson scene while a take is recorded: its update
// (the newest 100 ms of the capture read, the bar drawn), timed alone between untimed frames.
void BM_RecordLevelMeterInFrame(benchmark::State& state) {
    LessonFrames lesson(12);
    Element* panel = lesson.engine->Root().Find("SingleRecordUIRoot");
    Element* track = lesson.engine->Root().Find("RecordLevelMeter");
    if (panel == nullptr || track == nullptr) return state.SkipWithError("no single panel or meter");
    panel->GetComponent<SingleRecordUI>()->StartRecord();
    auto* meter = track->GetComponent<RecordLevelMeter>();
    for (auto _ : state) {
        state.PauseTiming();
        lesson.engine->Step(1.0f / 30);
        state.ResumeTiming();
        meter->Update();
    }
    state.counters["level"] = meter->Meter().Level();
}
BENCHMARK(BM_RecordLevelMeterInFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillora::bench

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--stage") {
        std::string stage = args.size() > 1 ? args[1] : "title";
        int rows = 0;
        std::string wav;
        for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == "--rows") rows = std::stoi(args[i + 1]);
            if (args[i] == "--mic-wav") wav = args[i + 1];
        }
        return quillora::bench::RunStage(stage, rows, stage == "record" ? wav : std::string());
    }
    if (!args.empty() && args[0] == "--serve") {
        // The benchmarks' lesson server on its own, for a look with the real app.
        std::printf("%s\n", quillora::bench::Server().Base().c_str());
        std::fflush(stdout);
        pause();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(quillora::bench::WorkDir(), ec);
    return 0;
}
