// Scoring speed, measured on a 10 s clip at the app's 8 kHz:
//   BM_ScoreOnOneCore         one thread scoring; real_time_factor = scoring time / audio time
//   BM_ScoreWithPhonesOnOneCore  the same, each word's phones judged as well (detail=phones)
//   BM_EightConcurrentClips   8 clients posting the clip to /api/ERS at once, over and over;
//                             p50 / p95 latency of a request in seconds
#include <benchmark/benchmark.h>
#include <flite/flite.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "services/scorer/ers_routes.hpp"
#include "services/scorer/resample.hpp"
#include "services/scorer/scorer.hpp"
#include "services/scorer/wav_file.hpp"

// Synthesizes one speech clip and creates one scorer, both on first use and kept for the rest of
// the process, then times scoring in two ways. The single-thread benchmarks share a loop that
// calls the scorer directly and differ only in the detail they ask for. The concurrent one mounts
// the scoring routes on an HTTP server inside this process and lets client threads post the clip
// as a WAV. There the server must be running before a client connects, and must be stopped and
// joined before the service and its data directory go.
extern "C" cst_voice* register_cmu_us_slt(const char* voxdir);

namespace {

using namespace quillora::scorer;

constexpr int AppRate = 8000;
constexpr double ClipSeconds = 10.0;
constexpr const char* ClipText =
    "Reading every day helps you build a larger vocabulary, and it shows you how good sentences "
    "are put together. Try to read something you enjoy for twenty minutes before you go to bed.";

// The sentence read by flite, at 8 kHz, cut or padded with silence to exactly 10 s.
const PcmAudio& Clip() {
    // Initialization of a function-local static runs once, even with several callers, so later
    // calls return the same clip. The benchmarks call this before their timing loops, which keeps
    // speech synthesis out of the figures.
    static const PcmAudio clip = [] {
        flite_init();
        cst_voice* voice = register_cmu_us_slt(nullptr);
        cst_wave* wave = flite_text_to_wave(ClipText, voice);
        // Copied out because delete_wave frees the wave together with its samples.
        std::vector<std::int16_t> samples(wave->samples, wave->samples + wave->num_samples);
        PcmAudio audio{ResamplePcm16(samples, wave->sample_rate, AppRate), AppRate};
        delete_wave(wave);
        // 10.0 x 8000 gives 80000 samples, and the appended zeros are silence in signed 16-bit
        // PCM. The fixed length is what lets ClipSeconds stand for the audio time in the real-time
        // factor.
        audio.samples.resize(std::size_t(ClipSeconds * AppRate), 0);
        return audio;
    }();
    return clip;
}

const Scorer& SharedScorer() {
    static const std::unique_ptr<Scorer> scorer = [] {
        std::string error;
        auto created = Scorer::Create({}, &error);
        if (!created) {
            // Without a scorer there is nothing to measure, so the process ends here and callers
            // can rely on the returned reference.
            std::fprintf(stderr, "scorer: %s\n", error.c_str());
            std::exit(1);
        }
        return created;
    }();
    return *scorer;
}

void ScoreOnOneCore(benchmark::State& state, ScoreDetail detail) {
    const PcmAudio& clip = Clip();
    const Scorer& scorer = SharedScorer();
    float score = 0;
    for (auto _ : state) {
        score = scorer.Score(clip.samples, clip.sampleRate, ClipText, detail).score;
        benchmark::DoNotOptimize(score);
    }
    // The rate flag divides the audio seconds by the elapsed time and the invert flag turns that
    // over: 20 iterations in 5 s are 200 s of audio, 200 / 5 = 40, inverted 0.025.
    state.counters["real_time_factor"] = benchmark::Counter(
        ClipSeconds * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["score"] = score;
}

void BM_ScoreOnOneCore(benchmark::State& state) { ScoreOnOneCore(state, ScoreDetail::None); }
BENCHMARK(BM_ScoreOnOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// The same with each word's phones judged (detail=phones).
void BM_ScoreWithPhonesOnOneCore(benchmark::State& state) { ScoreOnOneCore(state, ScoreDetail::Phones); }
BENCHMARK(BM_ScoreWithPhonesOnOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// Picks the value nearest to the wanted rank, without interpolating. With 40 values a share of
// 0.95 gives 37.05 and so index 37, and 0.50 gives 19.5, which lround takes to 20. The values must
// not be empty, or size() - 1 wraps around.
double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(std::lround(share * double(values.size() - 1))));
    return values[at];
}

void BM_EightConcurrentClips(benchmark::State& state) {
    constexpr int Clients = 8;
    constexpr int RequestsPerClient = 5;
    const auto dataDir =
        std::filesystem::temp_directory_path() / ("quillora_scorer_bench_" + MediaStore::NewId());
    std::string error;
    auto service = CreateErsService({dataDir, "http://127.0.0.1/", nullptr}, &error);
    if (!service) {
        state.SkipWithError(error.c_str());
        return;
    }
    httplib::Server server;
    // The library's default pool has at least 8 workers, one per client here.
    MountErsRoutes(server, *service);
    server.set_tcp_nodelay(true);
    // Binding before the listener thread starts makes the port known here, for the clients to use.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::string body = EncodeWav(Clip());
    const std::string target =
        "/api/ERS?stext=Reading+every+day+helps+you+build+a+larger+vocabulary%2c+and+it+"
        "shows+you+how+good+sentences+are+put+together.+Try+to+read+something+you+"
        "enjoy+for+twenty+minutes+before+you+go+to+bed.";
    std::vector<double> latencies;
    for (auto _ : state) {
        // Sized before the threads start, with one inner vector per client, so the threads write
        // without a lock.
        std::vector<std::vector<double>> perClient(Clients);
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c)
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", port);
                // The target is already percent-encoded; encoding it again would turn %2c into
                // %252c and change the text.
                client.set_url_encode(false);
                client.set_read_timeout(120, 0);
                for (int r = 0; r < RequestsPerClient; ++r) {
                    const auto start = std::chrono::steady_clock::now();
                    const auto reply = client.Post(target, body, "application/x-www-form-urlencoded");
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    // A failed request leaves no latency behind, which the count check after the
                    // loop notices.
                    if (reply && reply->status == 200) perClient[std::size_t(c)].push_back(seconds);
                }
            });
        for (auto& client : clients) client.join();
        for (const auto& values : perClient) latencies.insert(latencies.end(), values.begin(), values.end());
    }
    // The order matters: stop() ends the listener, the join waits for it, and only then may the
    // service that the routes refer to be destroyed and its directory deleted.
    server.stop();
    listener.join();
    service.reset();
    std::filesystem::remove_all(dataDir);
    // One iteration must yield 8 x 5 = 40 latencies. The check also keeps an empty list away from
    // Percentile.
    if (latencies.size() != std::size_t(Clients * RequestsPerClient) * std::size_t(state.iterations())) {
        state.SkipWithError("some requests failed");
        return;
    }
    state.counters["p50_s"] = Percentile(latencies, 0.50);
    state.counters["p95_s"] = Percentile(latencies, 0.95);
    state.counters["requests"] = double(latencies.size());
}
BENCHMARK(BM_EightConcurrentClips)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
