#pragma once
// Speech for the sample content, from flite's natural voices. flite keeps global state and
// is not safe to call from two threads at once, so one process-wide synthesiser serialises
// every call; the server's workers only wait on it the first time a file is made.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cst_voice_struct;

namespace quillora::services {

struct Pcm {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;  // mono
};

class SpeechSynth {
public:
    static SpeechSynth& Shared();

    // "slt" (a woman's voice), "rms" and "awb" (two men's voices, American and Scottish).
    static bool KnownVoice(std::string_view name);
    static const std::vector<std::string>& VoiceNames();

    // pacePercent: how long the reading takes against the voice's own pace (140 reads slowly).
    std::optional<Pcm> Synthesize(std::string_view utf8Text, std::string_view voice, std::string* error,
                                  int pacePercent = 100);

    SpeechSynth(const SpeechSynth&) = delete;
    SpeechSynth& operator=(const SpeechSynth&) = delete;
    ~SpeechSynth();

private:
    SpeechSynth();
    std::mutex mutex_;
    cst_voice_struct* slt_ = nullptr;
    cst_voice_struct* rms_ = nullptr;
    cst_voice_struct* awb_ = nullptr;
};

}  // namespace quillora::services
