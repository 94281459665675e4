#include "services/scorer/wav_file.hpp"

#include <algorithm>

namespace quillora::scorer {
namespace {

constexpr int MinSampleRate = 4000;
constexpr int MaxSampleRate = 192000;

std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t ReadU16(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint16_t(p[0] | p[1] << 8);
}

void AppendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((value >> shift) & 0xFF));
}

void AppendU16(std::string& out, std::uint16_t value) {
    out.push_back(char(value & 0xFF));
    out.push_back(char(value >> 8));
}

std::optional<PcmAudio> Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<PcmAudio> ParseWav(std::string_view bytes, std::string* error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return Fail(error, "the body is not a WAV file");

    bool haveFormat = false;
    PcmAudio audio;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = ReadU32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || size > available) return Fail(error, "the WAV format block is damaged");
            std::uint16_t format = ReadU16(bytes, body);
            // WAVE_FORMAT_EXTENSIBLE names the real encoding in the first two bytes of its GUID.
            if (format == 0xFFFE && size >= 26) format = ReadU16(bytes, body + 24);
            if (format != 1) return Fail(error, "the WAV file is not PCM");
            if (ReadU16(bytes, body + 2) != 1) return Fail(error, "the WAV file is not mono");
            if (ReadU16(bytes, body + 14) != 16) return Fail(error, "the WAV file is not 16-bit");
            const std::uint32_t rate = ReadU32(bytes, body + 4);
            if (rate < MinSampleRate || rate > MaxSampleRate)
                return Fail(error, "the WAV sample rate is out of range");
            audio.sampleRate = int(rate);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return Fail(error, "the WAV data comes before its format");
            const std::size_t count = std::size_t(std::min<std::uint64_t>(size, available)) / 2;
            audio.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                audio.samples[i] = std::int16_t(ReadU16(bytes, body + 2 * i));
            return audio;
        }
        if (size > available) break;
        at = body + std::size_t(size + (size & 1));  // chunks are padded to an even length
    }
    return Fail(error, haveFormat ? "the WAV file has no data" : "the WAV file has no format block");
}

std::string EncodeWav(const PcmAudio& audio) {
    const auto dataSize = std::uint32_t(audio.samples.size() * 2);
    std::string out;
    out.reserve(44 + dataSize);
    out += "RIFF";
    AppendU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    AppendU32(out, 16);
    AppendU16(out, 1);
    AppendU16(out, 1);
    AppendU32(out, std::uint32_t(audio.sampleRate));
    AppendU32(out, std::uint32_t(audio.sampleRate) * 2);
    AppendU16(out, 2);
    AppendU16(out, 16);
    out += "data";
    AppendU32(out, dataSize);
    for (const std::int16_t sample : audio.samples) AppendU16(out, std::uint16_t(sample));
    return out;
}

}  // namespace quillora::scorer
