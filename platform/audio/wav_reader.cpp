/*
 * Decodes the bytes of a WAV file into interleaved floats and wraps such samples in a clip.
 * ReadWav gets the position and format fields of the blocks from FindWaveLayout, refuses what it
 * cannot decode, and then converts sample by sample. The checks come first because the size
 * arithmetic and Sample rely on them. Each refusal goes through Fail, which sets the message and
 * returns the empty result.
 */
#include "platform/audio/wav_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/wave/riff_wave.hpp"

namespace quillora {

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::optional<WavData> Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return std::nullopt;
}

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;

// A float file may hold anything: full scale is -1..1, louder samples clip there, and a value
// that is not a number is silence (it would poison every later step, down to the 16-bit writer).
float FullScale(double d) {
    // Tested before the clamp, which would let NaN through.
    if (std::isnan(d)) return 0.0f;
    return static_cast<float>(std::clamp(d, -1.0, 1.0));
}

// Reads bits / 8 bytes at p. The format and bits must have passed ReadWav's checks: a float that
// is not 32 bits wide is read as 64, and any other unlisted PCM width as 32.
float Sample(const std::uint8_t* p, std::uint16_t format, int bits) {
    if (format == kFloat) {
        if (bits == 32) {
            float f;
            // Copied rather than read through a cast pointer, as a sample may start at an address
            // not aligned for a float.
            std::memcpy(&f, p, 4);
            return FullScale(f);
        }
        double d;
        std::memcpy(&d, p, 8);
        return FullScale(d);
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
        case 24: {
            // Into the top three bytes, then an arithmetic shift carries the sign down.
            const std::uint32_t raw = static_cast<std::uint32_t>(p[0]) << 8 |
                                      static_cast<std::uint32_t>(p[1]) << 16 |
                                      static_cast<std::uint32_t>(p[2]) << 24;
            // Bytes FF FF FF make raw FFFFFF00, which shifts down to -1, the smallest negative
            // step.
            return static_cast<float>(static_cast<std::int32_t>(raw) >> 8) / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(U32(p))) / 2147483648.0f;
    }
}

}  // namespace

std::optional<WavData> ReadWav(std::span<const std::uint8_t> bytes, std::string* error) {
    // Lenient, for whatever a tester feeds the app: chunks in any order, any common encoding.
    const std::optional<WaveLayout> layout = FindWaveLayout(bytes);
    if (!layout) return Fail(error, "not a RIFF/WAVE file");
    const bool haveFormat = layout->hasFormat;
    if (haveFormat && (layout->formatSize < 16 || layout->formatInFile < 16))
        return Fail(error, "WAV format block too short");
    if (haveFormat && layout->extensible && (layout->formatSize < 40 || layout->formatInFile < 40))
        return Fail(error, "WAV extensible format block too short");
    const std::uint16_t format = layout->encoding;
    const int channels = layout->channels;
    const std::uint32_t rate = layout->rate;
    const int bits = layout->bits;
    const std::uint8_t* data = layout->hasData ? layout->data.data() : nullptr;
    const std::size_t dataSize = layout->data.size();

    // A missing format block gets this message because the size checks above apply only when there
    // is one.
    if (!haveFormat) return Fail(error, "WAV file without a format block");
    if (data == nullptr) return Fail(error, "WAV file without data");
    if (channels < 1 || channels > 64) return Fail(error, "WAV channel count not supported");
    if (rate < 1 || rate > 1'000'000) return Fail(error, "WAV sample rate not supported");
    const bool pcm = format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format == kFloat && (bits == 32 || bits == 64);
    if (!pcm && !floating) return Fail(error, "WAV sample format not supported");

    const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(channels);
    // An incomplete last frame is dropped: 4003 bytes of 16-bit stereo give 1000 frames. The
    // checks above keep frameBytes from being 0.
    const std::size_t frames = dataSize / frameBytes;
    // WavData::Frames() counts in int. The product cannot overflow, as it is at most dataSize.
    if (frames * static_cast<std::size_t>(channels) >
        static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return Fail(error, "WAV file too long");
    }

    WavData wav;
    wav.frequency = static_cast<int>(rate);
    wav.channels = channels;
    wav.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = Sample(data + i * bytesPerSample, format, bits);
    }
    return wav;
}

std::shared_ptr<AudioClip> ClipFromWav(const WavData& wav, std::string name) {
    auto clip = AudioClip::Create(std::move(name), wav.Frames(), wav.channels, wav.frequency);
    if (clip) clip->SetData(wav.samples, 0);
    return clip;
}

}  // namespace quillora
