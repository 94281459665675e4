/*
 * Writes an audio clip as a 16-bit PCM WAV, either to a file in the cache directory or to bytes in
 * memory. Save reserves an empty header, writes the samples, then goes back to fill the header in
 * from the file's length; it works under a temporary name that is renamed once the file is
 * complete. FileBytes follows the same order in a vector. Both share AppendSamples and PutHeader,
 * so the two forms agree.
 */
#include "speech/kestrow.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/engine.hpp"

namespace quillora {
namespace {

// Compares a lowered copy of the last four characters, so "Take.WAV" counts as having the ending.
bool EndsWithWavAnyCase(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a
    // non-ASCII char can have.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

// Lowest byte first, as RIFF requires, whatever the byte order of the machine: 0x1234 is stored as
// 34 12.
void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xff);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xff);
}

// The 44-byte header of a file of the clip's samples; `riffSize` is the file's length less 8.
void PutHeader(std::uint8_t* h, const AudioClip& clip, std::uint32_t riffSize) {
    const auto rate = static_cast<std::uint32_t>(clip.Frequency());
    const auto channels = static_cast<std::uint16_t>(clip.Channels());
    const auto samples = static_cast<std::uint32_t>(clip.Samples());
    std::copy_n("RIFF", 4, h);
    Put32(h + 4, riffSize);
    std::copy_n("WAVE", 4, h + 8);
    std::copy_n("fmt ", 4, h + 12);
    // The length of the format fields that follow, up to the "data" mark; the 1 after it means
    // integer PCM.
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, channels);
    Put32(h + 24, rate);
    // Bytes per second, at two bytes a sample: 16000 Hz mono gives 32000.
    Put32(h + 28, rate * channels * 2);
    Put16(h + 32, static_cast<std::uint16_t>(channels * 2));
    Put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    // Bytes of sound alone. One second of 16000 Hz mono gives 32000 here and a riffSize of 44 +
    // 32000 - 8 = 32036.
    Put32(h + 40, samples * channels * 2);
}

// The clip's samples as the file holds them, after what `bytes` holds already.
void AppendSamples(std::vector<std::uint8_t>& bytes, const AudioClip& clip) {
    const std::size_t count =
        static_cast<std::size_t>(clip.Samples()) * static_cast<std::size_t>(clip.Channels());
    const auto& samples = clip.Data();
    const std::size_t at = bytes.size();
    // resize fills with zeros, so if the clip's data is shorter than its stated size the remainder
    // is silence.
    bytes.resize(at + count * 2);
    for (std::size_t i = 0; i < count && i < samples.size(); ++i) {
        Put16(&bytes[at + 2 * i], static_cast<std::uint16_t>(Kestrow::ConvertSample(samples[i])));
    }
}

// 44 zero bytes at the start of an open file, as a stream positioned after them.
Kestrow::FileStream StreamAfterEmptyHeader(int fd) {
    // Takes over `fd`, and accepts the -1 of a failed open so that callers can pass the result
    // straight in. When fdopen fails no stream owns the descriptor, so it is closed by hand.
    if (fd < 0) return nullptr;
    Kestrow::FileStream stream(::fdopen(fd, "wb"));
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    const std::uint8_t zeros[Kestrow::HEADER_SIZE] = {};
    if (std::fwrite(zeros, 1, Kestrow::HEADER_SIZE, stream.get()) != Kestrow::HEADER_SIZE) return nullptr;
    return stream;
}

// Closes the directory on every way out of Save, and leaves a failed open (-1) alone.
struct DirectoryCloser {
    int fd;
    ~DirectoryCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A new file no one else could have named in advance, created in `dir` without following links.
int CreateTemporary(int dir, const std::string& name, std::string& temporary) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The temporary file sits in the same directory as the final one, so the rename stays
        // within one file system.
        temporary = "." + name + "." + std::to_string(random() % 1000000000) + ".part";
        const int fd =
            ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // O_EXCL refuses a name that exists, and only that case is worth another number. Any other
        // error returns -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::filesystem::path Kestrow::PathFor(Engine& engine, std::string filename) {
    // "take" becomes "take.wav"; a name that has the ending in any case is left as it is.
    if (!EndsWithWavAnyCase(filename)) filename += ".wav";
    return engine.Files().CacheDir() / filename;
}

bool Kestrow::Save(Engine& engine, std::string filename, const AudioClip& clip) {
    const std::filesystem::path path = PathFor(engine, std::move(filename));
    engine.Log().Write("recording", path.string());
    // The directory is created if missing, and written only when it is our own private one.
    const DirectoryCloser dir{Files::OpenPrivateDirectory(path.parent_path())};
    if (dir.fd < 0) return false;
    const std::string name = path.filename().string();
    std::string temporary;
    FileStream stream = StreamAfterEmptyHeader(CreateTemporary(dir.fd, name, temporary));
    if (!stream) return false;
    // The samples go first because WriteHeader measures the file to get its size; if they fail,
    // the header is skipped.
    bool written = ConvertAndWrite(stream.get(), clip) && WriteHeader(stream.get(), clip);
    // fclose stands on the left so that it runs even after a failed write. It flushes buffered
    // data, so a full disk may show only here. release() gives up the stream, which must not be
    // closed twice.
    written = std::fclose(stream.release()) == 0 && written;
    // rename() replaces the name itself: a link standing there is replaced, not followed.
    if (!written || ::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0) {
        ::unlinkat(dir.fd, temporary.c_str(), 0);
        // A recording saved earlier under this name is still there, since only a successful rename
        // replaces it.
        return false;
    }
    return true;
}

// Works on the final name directly, unlike Save: an existing file is emptied. The stream is left
// just after the 44 zero bytes, ready for samples.
Kestrow::FileStream Kestrow::CreateEmpty(const std::filesystem::path& filepath) {
    return StreamAfterEmptyHeader(
        ::open(filepath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::int16_t Kestrow::ConvertSample(float sample) {
    // Not a number: silence (the conversion of NaN to an integer is undefined).
    if (std::isnan(sample)) return 0;
    const float clamped = std::clamp(sample, -1.0f, 1.0f);
    // Scaling by 32767 on both sides keeps the result in range: 1.0 gives 32767, -1.0 gives
    // -32767, and 0.5 gives 16383.5, cut to 16383.
    const float scaled = clamped * 32767.0f;
    return static_cast<std::int16_t>(scaled);  // truncation toward zero
}

bool Kestrow::ConvertAndWrite(std::FILE* fileStream, const AudioClip& clip) {
    std::vector<std::uint8_t> bytes;
    AppendSamples(bytes, clip);
    // An empty clip writes nothing and counts as success, which leaves a file of just the header.
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fileStream) == bytes.size();
}

std::vector<std::uint8_t> Kestrow::FileBytes(const AudioClip& clip) {
    std::vector<std::uint8_t> bytes(HEADER_SIZE);
    AppendSamples(bytes, clip);
    // The header is filled in last, when the size is known. data() is also taken only now, because
    // growing the vector may have moved its bytes.
    PutHeader(bytes.data(), clip, static_cast<std::uint32_t>(bytes.size() - 8));
    return bytes;
}

bool Kestrow::WriteHeader(std::FILE* fileStream, const AudioClip& clip) {
    if (std::fseek(fileStream, 0, SEEK_END) != 0) return false;
    const long length = std::ftell(fileStream);
    // Also catches the -1 that ftell returns on failure.
    if (length < HEADER_SIZE) return false;
    std::uint8_t h[HEADER_SIZE];
    PutHeader(h, clip, static_cast<std::uint32_t>(length - 8));
    // Back to the start, so that the header overwrites the reserved zeros and the samples stay as
    // they are.
    if (std::fseek(fileStream, 0, SEEK_SET) != 0) return false;
    return std::fwrite(h, 1, HEADER_SIZE, fileStream) == HEADER_SIZE;
}

}  // namespace quillora
