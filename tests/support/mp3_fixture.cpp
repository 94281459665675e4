/*
 * Builds sound for tests in memory. ToneSamples computes the 16-bit samples that Voice scales to
 * floats and MakeMp3 encodes with LAME, while MakeWav puts a header before samples the caller
 * supplies. Nothing is random, so the same arguments give the same tone.
 */
#include "tests/support/mp3_fixture.hpp"

#include <lame/lame.h>

#include <cmath>

namespace quillora::testing {

std::vector<std::int16_t> ToneSamples(float seconds, int rate) {
    const int n = static_cast<int>(seconds * static_cast<float>(rate));
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Each half second has 0.35 s of tone and 0.15 s of silence. At 8000 Hz, samples 0 to 2799
        // sound and 2800 to 3999 are zero.
        const double envelope = std::fmod(t, 0.5) < 0.35 ? 1.0 : 0.0;
        pcm[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(6000.0 * envelope * std::sin(2 * M_PI * 220 * t));
    }
    return pcm;
}

WavData Voice(float seconds, int rate) {
    WavData voice;
    voice.frequency = rate;
    voice.channels = 1;
    for (auto sample : ToneSamples(seconds, rate))
        voice.samples.push_back(static_cast<float>(sample) / 32768.0f);
    return voice;
}

std::vector<std::uint8_t> MakeMp3(float seconds, int rate) {
    std::vector<std::int16_t> pcm = ToneSamples(seconds, rate);
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 32);
    lame_init_params(lame);
    // LAME's stated worst case is 1.25 bytes per sample plus 7200; the rest is spare room for the
    // flush. 16000 samples get 35392 bytes.
    std::vector<std::uint8_t> out(pcm.size() * 5 / 4 + 7200 + 8192);
    int written = lame_encode_buffer(lame, pcm.data(), nullptr, static_cast<int>(pcm.size()), out.data(),
                                     static_cast<int>(out.size()));
    if (written < 0) written = 0;
    // The encoder holds back samples until a frame is full, so without the flush the end of the
    // sound would be missing.
    const int tail = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
    lame_close(lame);
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail > 0 ? tail : 0));
    return out;
}

std::vector<std::uint8_t> MakeWav(const std::vector<std::int16_t>& samples, int rate) {
    std::vector<std::uint8_t> w;
    // WAV numbers are little-endian: put(16, 4) appends 16, 0, 0, 0.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) w.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
    };
    auto tag = [&](const char* s) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<std::uint8_t>(s[i]));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    tag("RIFF");
    // Counts what follows this field: 36 header bytes plus the samples. 100 samples make 200 data
    // bytes, 236 here and 244 in the whole file.
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
    return w;
}

}  // namespace quillora::testing
