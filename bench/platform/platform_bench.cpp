// What the platform layer costs on the main thread: the conversion a WAV microphone does at
// Start, decoding a downloaded MP3, and reading a large lesson module.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lesson/lesson_records.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/resample.hpp"
#include "platform/json/json_record.hpp"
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

void BM_DecodeMp3(benchmark::State& state) {
    const std::vector<std::uint8_t> mp3 =
        testing::EncodeMp3(testing::Sine(440, 10.0, 44100, 2), 2, 44100, 128);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeMp3(mp3, "bench"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mp3.size()));
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ReadLessonModule)->Arg(20)->Arg(500);

void BM_WriteLearningRecord(benchmark::State& state) {
    VoiceRecord record{"9912", "Where is gate number five, please?", 87.5f, std::vector<float>(7, 72.5f)};
    for (auto _ : state) benchmark::DoNotOptimize(WriteJson(record));
}
BENCHMARK(BM_WriteLearningRecord);

}  // namespace
}  // namespace quillora
