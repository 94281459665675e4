#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "progress/progress_keeper.hpp"
#include "progress/progress_store.hpp"

namespace quillora {
namespace {

namespace fs = std::filesystem;

// A fresh data directory for one benchmark, removed after it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillora-progress-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// A take as the lesson screen hands it over: a sentence of eight words and a 4 s recording
// (16 kHz mono, as the scorer gets it) saved beside the data.
TakeRecord SampleTake(const fs::path& dir, std::int32_t row) {
    const fs::path wav = dir / "take.wav";
    if (!fs::exists(wav)) {
        const std::uint32_t bytes = 4 * 16000 * 2;
        std::vector<char> data(44 + bytes, 0);
        std::ofstream(wav, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    TakeRecord t;
    t.sentence.kind = TakeKind::Single;
    t.sentence.lessonId = "42";
    t.sentence.moduleId = "m1";
    t.sentence.no = row;
    t.sentence.text = "I would like a cup of tea, please.";
    t.score = 72;
    for (const char* w : {"i", "would", "like", "a", "cup", "of", "tea", "please"})
        t.words.push_back({w, 70});
    t.takenAt = {2027, 1, 4, 9, 30, 0};
    t.seconds = 4;
    t.audio = wav;
    return t;
}

// The frame's part: handing a scored take to the keeper (its writer already running, as after the
// first take). The writer's work is waited for outside the time measured.
void BM_KeepHandOver(benchmark::State& state) {
    Scratch scratch;
    ProgressKeeper keeper(scratch.Path(), nullptr);
    const TakeRecord take = SampleTake(scratch.Path(), 1);
    keeper.Keep(take);
    keeper.Flush();
    std::int32_t row = 0;
    for (auto _ : state) {
        TakeRecord t = take;
        t.sentence.no = ++row % 50;
        const auto start = std::chrono::steady_clock::now();
        keeper.Keep(std::move(t));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        keeper.Flush();
    }
    if (keeper.Written() != static_cast<std::uint64_t>(state.iterations()) + 1)
        state.SkipWithError("a take was not written");
}
BENCHMARK(BM_KeepHandOver)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The writer's part, off the frame: committing a take and copying its recording, the oldest of a
// sentence's takes beyond the kept three going, on a store already holding `state.range(0)`.
void BM_WriterCommit(benchmark::State& state) {
    Scratch scratch;
    ProgressStore store(scratch.Path(), nullptr);
    if (!store.Open()) {
        state.SkipWithError("the store did not open");
        return;
    }
    TakeRecord take = SampleTake(scratch.Path(), 1);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        TakeRecord seed = take;
        seed.audio.reset();
        seed.sentence.no = static_cast<std::int32_t>(1000 + i);
        if (!store.Add(seed)) {
            state.SkipWithError("seeding failed");
            return;
        }
    }
    std::int32_t row = 0;
    for (auto _ : state) {
        take.sentence.no = ++row % 50;
        if (!store.Add(take)) {
            state.SkipWithError("a take was not written");
            return;
        }
    }
}
BENCHMARK(BM_WriterCommit)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(500);

// Where a lesson's opening over 10,000 stored takes goes: the store's opening (its check and
// sweep), and the lesson's last scores.
void SeedTenThousand(const fs::path& dir) {
    ProgressStore store(dir, nullptr);
    if (!store.Open()) std::abort();
    TakeRecord take = SampleTake(dir, 1);
    take.audio.reset();
    for (std::int32_t i = 0; i < 10000; ++i) {
        take.sentence.no = i % 50;
        take.sentence.kind = i % 4 == 0 ? TakeKind::Daily : TakeKind::Single;
        take.sentence.lessonId = i % 4 == 0 ? "" : "42";
        take.sentence.day = i % 4 == 0 ? 20270101 : 0;
        if (!store.Add(take)) std::abort();
    }
}
void BM_OpenOverTenThousand(benchmark::State& state) {
    Scratch scratch;
    SeedTenThousand(scratch.Path());
    for (auto _ : state) {
        ProgressStore store(scratch.Path(), nullptr);
        if (!store.Open()) state.SkipWithError("the store did not open");
    }
}
BENCHMARK(BM_OpenOverTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_LastScoresOverTenThousand(benchmark::State& state) {
    Scratch scratch;
    SeedTenThousand(scratch.Path());
    ProgressStore store(scratch.Path(), nullptr);
    if (!store.Open()) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(store.LastScores("42"));
}
BENCHMARK(BM_LastScoresOverTenThousand)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace quillora

BENCHMARK_MAIN();
