// Turns a voice recording into what the app would post: 8 kHz, 16-bit, mono WAV.
//   corpus_wav IN.wav OUT.wav          a PCM16 mono WAV at any rate
//   corpus_wav --raw RATE IN.raw OUT.wav  headerless 16-bit little-endian samples
// Built for the test corpus, so that making it needs no audio tools beyond the synthesiser.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "services/scorer/resample.hpp"
#include "services/scorer/wav_file.hpp"

namespace {

constexpr int AppRate = 8000;

bool ReadFile(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quillora::scorer;
    const bool raw = argc == 5 && std::string(argv[1]) == "--raw";
    if (argc != 3 && !raw) {
        std::fprintf(stderr, "usage: corpus_wav [--raw RATE] IN OUT.wav\n");
        return 2;
    }
    const char* inPath = raw ? argv[3] : argv[1];
    const char* outPath = raw ? argv[4] : argv[2];
    std::string bytes;
    if (!ReadFile(inPath, bytes)) {
        std::fprintf(stderr, "corpus_wav: cannot read %s\n", inPath);
        return 1;
    }
    PcmAudio audio;
    if (raw) {
        audio.sampleRate = std::stoi(argv[2]);
        audio.samples.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < audio.samples.size(); ++i)
            audio.samples[i] = std::int16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    } else {
        std::string error;
        auto parsed = ParseStrictPcm16Wav(bytes, &error);
        if (!parsed) {
            std::fprintf(stderr, "corpus_wav: %s: %s\n", inPath, error.c_str());
            return 1;
        }
        audio = std::move(*parsed);
    }
    const PcmAudio out{ResamplePcm16(audio.samples, audio.sampleRate, AppRate), AppRate};
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    const std::string wav = EncodeWav(out);
    file.write(wav.data(), std::streamsize(wav.size()));
    if (!file) {
        std::fprintf(stderr, "corpus_wav: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
