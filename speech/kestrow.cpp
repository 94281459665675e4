#include "speech/kestrow.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/engine.hpp"

namespace quillora {
namespace {

bool EndsWithWavAnyCase(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xff);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}

}  // namespace

std::filesystem::path Kestrow::PathFor(Engine& engine, std::string filename) {
    if (!EndsWithWavAnyCase(filename)) filename += ".wav";
    return engine.Files().CacheDir() / filename;
}

bool Kestrow::Save(Engine& engine, std::string filename, const AudioClip& clip) {
    const std::filesystem::path path = PathFor(engine, std::move(filename));
    engine.Log().Write(path.string());
    // The directory is created if missing, and written only when it is our own private one.
    if (!Files::CreatePrivateDirectory(path.parent_path())) return false;
    FileStream stream = CreateEmpty(path);
    if (!stream) return false;
    if (!ConvertAndWrite(stream.get(), clip)) return false;
    if (!WriteHeader(stream.get(), clip)) return false;
    return std::fflush(stream.get()) == 0;
}

Kestrow::FileStream Kestrow::CreateEmpty(const std::filesystem::path& filepath) {
    FileStream stream(std::fopen(filepath.c_str(), "wb"));
    if (!stream) return nullptr;
    const std::uint8_t zeros[HEADER_SIZE] = {};
    if (std::fwrite(zeros, 1, HEADER_SIZE, stream.get()) != HEADER_SIZE) return nullptr;
    return stream;
}

std::int16_t Kestrow::ConvertSample(float sample) {
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    const float scaled = clamped * 32767.0f;
    return static_cast<std::int16_t>(scaled);  // truncation toward zero
}

bool Kestrow::ConvertAndWrite(std::FILE* fileStream, const AudioClip& clip) {
    const std::size_t count =
        static_cast<std::size_t>(clip.Samples()) * static_cast<std::size_t>(clip.Channels());
    const auto& samples = clip.Data();
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
        Put16(&bytes[2 * i], static_cast<std::uint16_t>(ConvertSample(samples[i])));
    }
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fileStream) == bytes.size();
}

bool Kestrow::WriteHeader(std::FILE* fileStream, const AudioClip& clip) {
    const auto rate = static_cast<std::uint32_t>(clip.Frequency());
    const auto channels = static_cast<std::uint16_t>(clip.Channels());
    const auto samples = static_cast<std::uint32_t>(clip.Samples());
    if (std::fseek(fileStream, 0, SEEK_END) != 0) return false;
    const long length = std::ftell(fileStream);
    if (length < HEADER_SIZE) return false;
    std::uint8_t h[HEADER_SIZE];
    std::copy_n("RIFF", 4, h);
    Put32(h + 4, static_cast<std::uint32_t>(length - 8));
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, channels);
    Put32(h + 24, rate);
    Put32(h + 28, rate * channels * 2);
    Put16(h + 32, static_cast<std::uint16_t>(channels * 2));
    Put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    Put32(h + 40, samples * channels * 2);
    if (std::fseek(fileStream, 0, SEEK_SET) != 0) return false;
    return std::fwrite(h, 1, HEADER_SIZE, fileStream) == HEADER_SIZE;
}

}  // namespace quillora
