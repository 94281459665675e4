// What the platform layer costs on the main thread: the conversion a WAV microphone does at
// Start, decoding a downloaded MP3 (beside the mpg123 command-line decoder on the same file),
// reading a large lesson module (beside plain json::parse of the same text) and saving a
// recording (beside a plain write() of as many bytes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lesson/lesson_records.hpp"
#include "platform/audio/level_meter.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/resample.hpp"
#include "platform/audio/time_stretch.hpp"
#include "platform/core/engine.hpp"
#include "platform/json/json_record.hpp"
#include "speech/kestrow.hpp"
#include "speech/voice_records.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora {
namespace {

void BM_ResampleTo8k(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const std::vector<float> input = testing::Sine(300, 10.0, rate);
    for (auto _ : state) benchmark::DoNotOptimize(Resample(input, rate, 8000));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_ResampleTo8k)->Arg(16000)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// A private folder for the files the benchmarks write, removed when the program ends.
struct BenchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quillora-platform-bench-" + std::to_string(getpid()));
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& BenchDir() {
    static const BenchFolder folder;
    return folder.path;
}

// ---- MP3: our decoder from memory beside the mpg123 command-line decoder on the same file

struct Mp3Sample {
    std::vector<std::uint8_t> bytes;
    std::filesystem::path file;
};

// A lesson sentence as the reference backend makes them (4.6 s, 16 kHz mono, 40 kbit/s) and
// ten seconds of CD-quality stereo at 128 kbit/s.
const Mp3Sample& Mp3Of(bool stereo) {
    static const auto make = [](bool twoChannels) {
        Mp3Sample s;
        s.bytes = twoChannels ? testing::EncodeMp3(testing::Sine(440, 10.0, 44100, 2), 2, 44100, 128)
                              : testing::EncodeMp3(testing::Sine(180, 4.6, 16000), 1, 16000, 40);
        s.file = BenchDir() / (twoChannels ? "stereo44k.mp3" : "lesson16k.mp3");
        std::ofstream(s.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.bytes.data()),
                   static_cast<std::streamsize>(s.bytes.size()));
        return s;
    };
    static const Mp3Sample mono = make(false);
    static const Mp3Sample both = make(true);
    return stereo ? both : mono;
}

// Decoding is compared in this process, as what it costs against what it gives: seconds of
// audio decoded per second of this thread's CPU time. The mpg123 program decodes with the same
// library, so beside it a whole process would measure mostly its start-up; that is given on its
// own (BM_Mp3CommandLineStartUp).
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

const char* Mp3Label(const benchmark::State& state) {
    return state.range(0) != 0 ? "44.1 kHz stereo, 10 s" : "lesson clip, 16 kHz mono, 4.6 s";
}

// Runs `decode` (which decodes the sample once and returns its seconds) and reports the rate.
template <typename Decode>
void DecodedPerCpuSecond(benchmark::State& state, Decode decode) {
    double audio = 0;
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state) audio += decode();
    state.counters["decoded_s_per_cpu_s"] = audio / std::max(1e-9, ThreadCpuSeconds() - cpuStart);
    state.SetLabel(Mp3Label(state));
}

// The check when a clip arrives: the stream's frames read and counted, not decoded.
void BM_Mp3Decode(benchmark::State& state) {
    const Mp3Sample& mp3 = Mp3Of(state.range(0) != 0);
    DecodedPerCpuSecond(state, [&] {
        const auto clip = DecodeMp3(mp3.bytes, "bench");
        return clip ? static_cast<double>(clip->Length()) : 0.0;
    });
}
BENCHMARK(BM_Mp3Decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Playing: the compressed clip read as the mixer reads it, 1024 frames a callback.
void BM_Mp3DecodeWhilePlaying(benchmark::State& state) {
    const Mp3Sample& mp3 = Mp3Of(state.range(0) != 0);
    const auto clip = DecodeMp3(mp3.bytes, "bench");
    if (!clip) {
        state.SkipWithError("the sample did not decode");
        return;
    }
    std::vector<float> out(static_cast<std::size_t>(1026 * clip->Channels()));
    DecodedPerCpuSecond(state, [&] {
        for (int at = 0; at < clip->Samples(); at += 1024) clip->GetData(out, at);
        clip->Rest();
        benchmark::DoNotOptimize(out.data());
        return static_cast<double>(clip->Length());
    });
}
BENCHMARK(BM_Mp3DecodeWhilePlaying)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The library alone, from memory, frame after frame: what decoding itself costs.
void BM_Mp3DecodeLibraryAlone(benchmark::State& state) {
    const Mp3Sample& mp3 = Mp3Of(state.range(0) != 0);
    mpg123_init();
    DecodedPerCpuSecond(state, [&] {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        mpg123_open_feed(h);
        mpg123_feed(h, mp3.bytes.data(), mp3.bytes.size());
        long rate = 0;
        int channels = 0, encoding = 0;
        std::size_t values = 0;
        for (;;) {
            off_t number = 0;
            unsigned char* audio = nullptr;
            std::size_t bytes = 0;
            const int rc = mpg123_decode_frame(h, &number, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                mpg123_getformat(h, &rate, &channels, &encoding);
                continue;
            }
            if (rc != MPG123_OK) break;
            values += bytes / 2;
            benchmark::DoNotOptimize(audio);
        }
        mpg123_delete(h);
        return rate > 0 && channels > 0 ? static_cast<double>(values) / channels / static_cast<double>(rate)
                                        : 0.0;
    });
}
BENCHMARK(BM_Mp3DecodeLibraryAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int RunMpg123(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp("mpg123", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole program decoding the file to 16-bit samples, written nowhere.
void BM_Mp3DecodeCommandLine(benchmark::State& state) {
    const Mp3Sample& mp3 = Mp3Of(state.range(0) != 0);
    for (auto _ : state) {
        if (RunMpg123({"mpg123", "-q", "-s", mp3.file.string()}) != 0) {
            state.SkipWithError("mpg123 did not run (scripts/install-deps installs it)");
            break;
        }
    }
    state.SetLabel(Mp3Label(state));
}
BENCHMARK(BM_Mp3DecodeCommandLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program starting and leaving without decoding anything.
void BM_Mp3CommandLineStartUp(benchmark::State& state) {
    for (auto _ : state) {
        if (RunMpg123({"mpg123", "--version"}) != 0) {
            state.SkipWithError("mpg123 did not run (scripts/install-deps installs it)");
            break;
        }
    }
}
BENCHMARK(BM_Mp3CommandLineStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the recording file: Kestrow::Save beside a plain write() of the same bytes

std::shared_ptr<AudioClip> TenSecondRecording() {
    const std::vector<float> voice = testing::Sine(220, 10.0, 8000);
    auto clip = AudioClip::Create("RecordedSound", static_cast<int>(voice.size()), 1, 8000);
    clip->SetData(voice, 0);
    return clip;
}

void BM_WavSave(benchmark::State& state) {
    const auto dir = BenchDir() / "wav";
    Engine engine({}, Files(dir / "data", dir / "cache"));
    engine.Log().SetEcho(false);
    const auto clip = TenSecondRecording();
    for (auto _ : state) {
        if (!Kestrow::Save(engine, "myfile", *clip)) state.SkipWithError("the save failed");
        engine.Log().TakeLines();
    }
    state.SetBytesProcessed(state.iterations() * (44 + 2 * static_cast<std::int64_t>(clip->Samples())));
}
BENCHMARK(BM_WavSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WavPlainWrite(benchmark::State& state) {
    const auto dir = BenchDir() / "wav";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "plain.wav").string();
    const std::vector<std::uint8_t> bytes(44 + 2 * 80000, 0x11);
    for (auto _ : state) {
        // A new file each time, as a save makes (truncating one still being written back costs
        // far more than the write).
        ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("write failed");
        }
        if (fd >= 0) ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_WavPlainWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string ModuleReply(int sentences) {
    std::string s = R"({"data":{"type":"Dialog","id":"m-1","lesson_Id":"1","sentences":[)";
    for (int i = 0; i < sentences; ++i) {
        if (i > 0) s += ',';
        s +=
            R"({"no":)" + std::to_string(i + 1) +
            R"(,"name":"Amy","name_i18N":[{"language":"zh-TW","value":"艾咪"}],"text":"Where is gate number five, please?",)"
            R"("text_i18N":[{"language":"zh-TW","value":"請問五號登機門在哪裡？"}],"isFirst":false,)"
            R"("audio":"http://127.0.0.1:8780/media/s.mp3","timeCode_Normal":{"begin":0,"end":1200}})";
    }
    return s + R"(]},"code":0,"status":"ok","message":null})";
}

void BM_ReadLessonModule(benchmark::State& state) {
    const std::string reply = ModuleReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LessonDetail detail;
        benchmark::DoNotOptimize(ReadJson(reply, detail));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ReadLessonModule)->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);

// The same text parsed into a plain json value: what the records' mapping adds to parsing.
void BM_ParseLessonModuleJson(benchmark::State& state) {
    const std::string reply = ModuleReply(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(reply, nullptr, false));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_ParseLessonModuleJson)->Arg(20)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_WriteLearningRecord(benchmark::State& state) {
    VoiceRecord record{"9912", "Where is gate number five, please?", 87.5f, std::vector<float>(7, 72.5f)};
    for (auto _ : state) benchmark::DoNotOptimize(WriteJson(record));
}
BENCHMARK(BM_WriteLearningRecord);

// A 10 s model clip slowed to 0.75× with its pitch kept: speech at 16 kHz mono (arg 0), a
// 44.1 kHz stereo clip (arg 1), and that clip kept as its MP3 bytes and decoded as it is read,
// as a lesson keeps its rows' audio (arg 2). The longest slice of 2 ms of work shows what a
// frame pays, in the thread's own CPU time (a busy machine's preemption is not the slice's cost).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_TimeStretch10s(benchmark::State& state) {
    const bool stereo = state.range(0) >= 1;
    const int rate = stereo ? 44100 : 16000;
    const int channels = stereo ? 2 : 1;
    const std::vector<float> mono = testing::Sine(220, 10.0, rate);
    std::vector<float> values;
    for (const float v : mono) values.insert(values.end(), static_cast<std::size_t>(channels), v);
    std::shared_ptr<AudioClip> clip;
    if (state.range(0) == 2) {
        clip = DecodeMp3(testing::EncodeMp3(values, channels, rate, 128), "model");
    } else {
        clip = AudioClip::Create("model", static_cast<int>(mono.size()), channels, rate);
        clip->SetData(values, 0);
    }
    double longestSlice = 0;
    for (auto _ : state) {
        TimeStretcher stretcher(clip, 0.75);
        for (;;) {
            const double start = ThreadCpuMs();
            const bool done = stretcher.StretchSlice(std::chrono::microseconds(2000));
            longestSlice = std::max(longestSlice, ThreadCpuMs() - start);
            if (done) break;
        }
        benchmark::DoNotOptimize(stretcher.TakeClip());
    }
    state.counters["longest_slice_ms"] = longestSlice;
}
BENCHMARK(BM_TimeStretch10s)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// What the level meter adds to a frame while recording: one update over the capture.
void BM_LevelMeterFrame(benchmark::State& state) {
    constexpr int Rate = 16000;
    auto capture = AudioClip::Create("capture", Rate * 60, 1, Rate);
    capture->SetData(testing::Sine(200, 60.0, Rate), 0);
    LevelMeter meter;
    meter.Reset(0);
    int position = Rate;
    double now = 1;
    for (auto _ : state) {
        position = position + Rate / 30 >= Rate * 60 ? Rate : position + Rate / 30;
        now += 1.0 / 30;
        meter.Update(*capture, position, now);
        benchmark::DoNotOptimize(meter.Level());
    }
}
BENCHMARK(BM_LevelMeterFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillora
