#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillora {

class AudioClip;
class Engine;

// Writes a sound clip as a 16-bit PCM WAV file with the classic 44-byte header. This file is
// the body of the scoring request, so its layout is exact.
class Kestrow {
public:
    static constexpr int HEADER_SIZE = 44;

    struct FileCloser {
        void operator()(std::FILE* f) const {
            if (f != nullptr) std::fclose(f);
        }
    };
    using FileStream = std::unique_ptr<std::FILE, FileCloser>;

    // Writes `clip` as `filename` (".wav" appended unless the name ends in it, in any letter
    // case) in the temporary cache directory. False when the file system refused: the caller
    // ends its recording step there. The file is written under a fresh temporary name, never
    // following a link, and renamed into place: whatever stood under the name before (a link
    // planted there, a hard link to another file) is replaced, never written through.
    static bool Save(Engine& engine, std::string filename, const AudioClip& clip);
    // The file Save would write, in memory (a clip scored without being saved).
    static std::vector<std::uint8_t> FileBytes(const AudioClip& clip);
    // The full path Save writes to.
    static std::filesystem::path PathFor(Engine& engine, std::string filename);

    // Creates or truncates the file, positioned after 44 zero bytes; null on failure. A link
    // under that name is refused, not followed.
    static FileStream CreateEmpty(const std::filesystem::path& filepath);
    // Appends the samples as signed 16-bit values: × 32767 in single precision, truncated
    // toward zero (values outside −1…1 are clamped first).
    static bool ConvertAndWrite(std::FILE* fileStream, const AudioClip& clip);
    // Goes back to the start and writes the header for the clip and the data written so far.
    static bool WriteHeader(std::FILE* fileStream, const AudioClip& clip);

    static std::int16_t ConvertSample(float sample);
};

}  // namespace quillora
