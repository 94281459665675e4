/*
 * Turns WAV bytes into mono 16-bit samples and samples back into WAV bytes. Reading leaves the
 * chunk walk to FindWaveLayout, then stops at the first property that does not fit and copies
 * samples only once every check has passed. Writing lays out the header field by field through the
 * little-endian append helpers, so the host's byte order does not matter.
 */
#include "services/scorer/wav_file.hpp"

#include <algorithm>

#include "platform/wave/riff_wave.hpp"

namespace quillora::scorer {
namespace {

constexpr int MinSampleRate = 4000;
constexpr int MaxSampleRate = 192000;

void AppendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xFF));
}

void AppendU16(std::string& out, std::uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

// Lets each check refuse in one return statement; a null `error` just drops the reason.
std::optional<PcmAudio> Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<PcmAudio> ParseStrictPcm16Wav(std::string_view bytes, std::string* error) {
    // Strict, for the service: 16-bit integer PCM, one channel, a whole format block before
    // the data. The layout walk itself is the app's (platform/wave).
    const std::optional<WaveLayout> layout = FindWaveLayout(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!layout) return Fail(error, "the body is not a WAV file");
    if (layout->hasData && layout->dataBeforeFormat)
        return Fail(error, "the WAV data comes before its format");
    if (!layout->hasFormat) return Fail(error, "the WAV file has no format block");
    // The plain PCM fields take 16 bytes, and the block's whole declared size has to be present.
    if (layout->formatSize < 16 || layout->formatInFile < layout->formatSize)
        return Fail(error, "the WAV format block is damaged");
    if (layout->encoding != WaveIntegerPcm) return Fail(error, "the WAV file is not PCM");
    if (layout->channels != 1) return Fail(error, "the WAV file is not mono");
    if (layout->bits != 16) return Fail(error, "the WAV file is not 16-bit");
    if (layout->rate < MinSampleRate || layout->rate > MaxSampleRate)
        return Fail(error, "the WAV sample rate is out of range");
    if (!layout->hasData) return Fail(error, "the WAV file has no data");
    PcmAudio audio;
    audio.sampleRate = int(layout->rate);
    // Rounds down, so 5 data bytes give 2 samples and the odd byte is dropped; an empty data chunk
    // gives no samples and still succeeds.
    audio.samples.resize(layout->data.size() / 2);
    // Low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1.
    for (std::size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = std::int16_t(std::uint16_t(layout->data[2 * i] | layout->data[2 * i + 1] << 8));
    return audio;
}

std::string EncodeWav(const PcmAudio& audio) {
    const auto dataSize = std::uint32_t(audio.samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    // Counts what follows this field: 3 samples are 6 data bytes, so 42 here and 50 in the file.
    AppendU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    AppendU32(out, 16);
    AppendU16(out, 1);
    AppendU16(out, 1);
    AppendU32(out, std::uint32_t(audio.sampleRate));
    // Bytes per second, at two bytes a sample: 16000 Hz gives 32000.
    AppendU32(out, std::uint32_t(audio.sampleRate) * 2);
    AppendU16(out, 2);
    AppendU16(out, 16);
    out += "data";
    AppendU32(out, dataSize);
    for (const std::int16_t sample : audio.samples) AppendU16(out, std::uint16_t(sample));
    return out;
}

}  // namespace quillora::scorer
