#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Choices the learner makes that outlast the app (whether the lesson list shows translations):
// one "key=value" line each in settings.txt of the data directory. The file is the learner's
// own: one that is not a plain file of a sensible size, or a link, is not read, and a line
// that is not "key=value" is skipped. It is written whole under a temporary name and renamed
// over the old one, so a crash never leaves half a file.
class LearnerSettings {
public:
    static constexpr std::size_t MaxFileBytes = 16 * 1024;
    static constexpr std::string_view FileName = "settings.txt";

    // The value of `key`; none when the file or the key is missing or the file cannot be read.
    static std::optional<std::string> Read(const std::filesystem::path& dataDir, std::string_view key);
    // Sets `key` to `value` and keeps the other keys. A key is letters, digits, '.', '-' and
    // '_'; a value is one line. False when either is not, or the file could not be written.
    static bool Write(const std::filesystem::path& dataDir, std::string_view key, std::string_view value);

    static bool ValidKey(std::string_view key);
};

}  // namespace quillora
