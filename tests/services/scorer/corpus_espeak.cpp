// Reads a sentence with an espeak-ng voice into an 8 kHz, 16-bit mono WAV:
//   corpus_espeak VOICE "sentence" OUT.wav
// espeak's voices score low even when right, so the suite uses them only to compare the
// right sentence against a wrong one.
#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "services/scorer/resample.hpp"
#include "services/scorer/wav_file.hpp"

namespace {

std::vector<std::int16_t> samples;

int Collect(short* wave, int count, espeak_EVENT*) {
    if (wave) samples.insert(samples.end(), wave, wave + count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::scorer;
    if (argc != 4) {
        std::fprintf(stderr, "usage: corpus_espeak VOICE SENTENCE OUT.wav\n");
        return 2;
    }
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0 || espeak_SetVoiceByName(argv[1]) != EE_OK) {
        std::fprintf(stderr, "corpus_espeak: no voice %s\n", argv[1]);
        return 1;
    }
    espeak_SetSynthCallback(Collect);
    espeak_Synth(argv[2], std::strlen(argv[2]) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    espeak_Terminate();
    const std::string wav = EncodeWav({Resample(samples, rate, 8000), 8000});
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(wav.data(), std::streamsize(wav.size()));
    return out ? 0 : 1;
}
