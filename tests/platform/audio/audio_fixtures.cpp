/*
 * Makes sounds in memory for the audio tests and measures what comes back from a decoder. Sine
 * yields interleaved floats, MakeWav and EncodeMp3 turn such floats into file bytes, and ToneHz
 * and Peak check the floats a reader returns. The sample vector carries neither its channel count
 * nor its rate, so the caller has to pass the same values at each stage. WAV fields are written
 * byte by byte, lowest first, whatever the byte order of the machine.
 */
#include "tests/platform/audio/audio_fixtures.hpp"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace quillora::testing {

namespace {

// Low byte first, as RIFF requires: 8000 is 0x1F40 and goes out as 40 1f.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Writes exactly four characters, so the tag must have at least four; the terminating zero is not
// written.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    // One byte at a time: g++ 12 misreads a ranged insert at the start of an empty vector.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<float> Sine(double hz, double seconds, int rate, int channels, float amplitude) {
    // A fractional frame is dropped. 0.1 s at 16000 gives 1600 frames, which is 3200 values for
    // two channels.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        // The second channel is half as loud as the first, so a decoder that swaps or mixes
        // channels gives itself away.
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(v / (c + 1));
    }
    return out;
}

// The sample bytes are built first because their size goes into the header. The samples should be
// whole frames, a multiple of the channel count.
std::vector<std::uint8_t> MakeWav(const std::vector<float>& samples, int channels, int rate, WavFormat format,
                                  bool extraChunk) {
    int bits = 16;
    // Format tags of the WAV standard: 1 is integer PCM, 3 is IEEE float and 0xFFFE means that the
    // real format follows in the extended block.
    std::uint16_t tag = 1;
    switch (format) {
        case WavFormat::Pcm8:
            bits = 8;
            break;
        case WavFormat::Pcm16:
            bits = 16;
            break;
        case WavFormat::Pcm24:
            bits = 24;
            break;
        case WavFormat::Pcm32:
            bits = 32;
            break;
        case WavFormat::Float32:
            bits = 32;
            tag = 3;
            break;
        case WavFormat::Float64:
            bits = 64;
            tag = 3;
            break;
        case WavFormat::ExtensiblePcm16:
            bits = 16;
            tag = 0xFFFE;
            break;
    }
    std::vector<std::uint8_t> data;
    for (const float s : samples) {
        // Used by the integer formats only. The float cases write s itself, so values beyond full
        // scale, infinities and NaN reach the reader unchanged.
        const double c = std::clamp(static_cast<double>(s), -1.0, 1.0);
        switch (format) {
            case WavFormat::Pcm8:
                // 8-bit WAV samples are unsigned with silence at 128: 0.5 becomes 64 + 128 = 192
                // and -1 becomes 1.
                data.push_back(static_cast<std::uint8_t>(std::lround(c * 127) + 128));
                break;
            case WavFormat::Pcm16:
            case WavFormat::ExtensiblePcm16:
                // Scaling by 32767 keeps both ends in range: -1 gives -32767, stored as 01 80. The
                // casts go through the signed type to keep the two's complement bits.
                Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767))));
                break;
            case WavFormat::Pcm24: {
                const auto v =
                    static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(c * 8388607)));
                // The top byte holds only copies of the sign bit, so the lower three carry the
                // whole value: -1 as an integer is written ff ff ff.
                for (int i = 0; i < 3; ++i) data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
                break;
            }
            case WavFormat::Pcm32:
                // The product is formed in double, which holds 2147483647 exactly. A float would
                // round it to 2147483648, one more than an int32 can hold.
                Put32(data,
                      static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(c * 2147483647.0))));
                break;
            case WavFormat::Float32: {
                std::uint32_t u;
                const float f = s;
                std::memcpy(&u, &f, 4);
                Put32(data, u);
                break;
            }
            case WavFormat::Float64: {
                std::uint64_t u;
                const double d = s;
                std::memcpy(&u, &d, 8);
                // Low half first, so the two 32-bit writes make one little-endian 64-bit value.
                Put32(data, static_cast<std::uint32_t>(u));
                Put32(data, static_cast<std::uint32_t>(u >> 32));
                break;
            }
        }
    }
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    Put32(out, 0);  // patched below
    PutTag(out, "WAVE");
    if (extraChunk) {
        PutTag(out, "LIST");
        // The size leaves out the pad byte, so a reader has to skip 6 bytes, not 5, to land on the
        // format chunk.
        Put32(out, 5);
        out.insert(out.end(), {'I', 'N', 'F', 'O', 'x', 0});  // 5 bytes and a pad byte
    }
    PutTag(out, "fmt ");
    const bool extensible = format == WavFormat::ExtensiblePcm16;
    // The extended block adds 24 bytes to the basic 16: a 2-byte size, 2 bytes of valid bits, a
    // 4-byte channel mask and a 16-byte GUID.
    Put32(out, extensible ? 40 : 16);
    Put16(out, tag);
    Put16(out, static_cast<std::uint16_t>(channels));
    Put32(out, static_cast<std::uint32_t>(rate));
    Put32(out, static_cast<std::uint32_t>(rate * channels * bits / 8));
    Put16(out, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(out, static_cast<std::uint16_t>(bits));
    if (extensible) {
        // Counts the bytes that follow this field: 2 + 4 + 16.
        Put16(out, 22);
        Put16(out, static_cast<std::uint16_t>(bits));
        Put32(out, 0);
        // KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00aa00389b71
        const std::uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        out.insert(out.end(), guid, guid + 16);
    }
    PutTag(out, "data");
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte is left out of the data size above but counted in
    // the RIFF size below.
    if (data.size() % 2 == 1) out.push_back(0);
    // The RIFF size excludes its own tag and size field, hence 8 less. A plain file with no
    // samples is 44 bytes long and stores 36.
    const auto riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

std::vector<std::uint8_t> EncodeMp3(const std::vector<float>& samples, int channels, int rate, int kbps,
                                    bool lengthTag) {
    lame_global_flags* gf = lame_init();
    if (gf == nullptr) throw std::runtime_error("lame_init failed");
    lame_set_num_channels(gf, channels);
    lame_set_in_samplerate(gf, rate);
    // Set equal to the input rate because LAME may otherwise pick a lower rate to suit the bit
    // rate, and the decoded length and rate would no longer match the input.
    lame_set_out_samplerate(gf, rate);
    lame_set_brate(gf, kbps);
    lame_set_mode(gf, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_bWriteVbrTag(gf, lengthTag ? 1 : 0);
    lame_set_quality(gf, 5);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_init_params failed");
    }
    const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
    // 1.25 bytes per sample plus 7200 is LAME's own worst case for an encode call. The extra room
    // is for the flush, which writes into the same buffer behind the encoded bytes.
    std::vector<unsigned char> out(static_cast<std::size_t>(frames) * 5 / 4 + 7200 + 16384);
    int used = 0;
    if (channels == 1) {
        used = lame_encode_buffer_ieee_float(gf, samples.data(), nullptr, frames, out.data(),
                                             static_cast<int>(out.size()));
    } else {
        used = lame_encode_buffer_interleaved_ieee_float(gf, samples.data(), frames, out.data(),
                                                         static_cast<int>(out.size()));
    }
    if (used < 0) throw std::runtime_error("lame encode failed");
    // The encoder holds back samples until it has full frames; without the flush the end of the
    // sound would be missing.
    const int flushed = lame_encode_flush(gf, out.data() + used, static_cast<int>(out.size()) - used);
    if (flushed < 0) throw std::runtime_error("lame flush failed");
    out.resize(static_cast<std::size_t>(used) + static_cast<std::size_t>(flushed));
    // The first frame was kept free for the tag with the exact length; fill it in.
    unsigned char tag[4096];
    // Has to come after the flush, when the total length is known, and before lame_close frees the
    // encoder. A size of 0 leaves the stream as it is.
    const std::size_t tagSize = lengthTag ? lame_get_lametag_frame(gf, tag, sizeof tag) : 0;
    if (tagSize > 0 && tagSize <= out.size()) std::memcpy(out.data(), tag, tagSize);
    lame_close(gf);
    return {out.begin(), out.end()};
}

// Looks at channel 0 only. N upward crossings enclose N - 1 periods: at 8000 Hz, crossings at
// frames 10, 26 and 42 give 2 * 8000 / 32 = 500 Hz. Fewer than two crossings, as in silence, give
// 0.
double ToneHz(const std::vector<float>& samples, int channels, int rate) {
    int crossings = 0;
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        const float a = samples[(i - 1) * static_cast<std::size_t>(channels)];
        const float b = samples[i * static_cast<std::size_t>(channels)];
        // Strict on one side only, so a wave that lands exactly on zero counts once: -0.1, 0, 0.1
        // crosses at the middle sample and not again after it.
        if (a < 0 && b >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// The bounds are indexes into the interleaved values, not frames. An end past the data is cut to
// its size, and an empty range gives 0.
float Peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

}  // namespace quillora::testing
