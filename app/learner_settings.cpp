/*
 * Stores small text settings as lines of one file. Read and Write both load it through ReadFile
 * and Parse and keep nothing in memory between calls, so each call works from what is on disk at
 * that moment.
 */
#include "app/learner_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/core/files.hpp"

namespace quillora {

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    // Checked on the open descriptor, so the answers describe the very file read below, whatever
    // the path names by then. The size is tested before any memory is reserved for it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= LearnerSettings::MaxFileBytes) {
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        // One read may return fewer bytes than asked for, so it repeats until the buffer is full
        // or nothing more comes.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // Drops the zero bytes left unfilled when the file shrank after its size was taken.
        bytes.resize(got);
        text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

Lines Parse(std::string_view text) {
    Lines lines;
    while (!text.empty()) {
        // Without a newline find gives npos, which becomes the text's size, so a last line needs
        // no line end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // For a last line "a=1" end is 3, and the cut at 4 is held to 3, which empties the text
        // and ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t eq = line.find('=');
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
        if (eq == std::string_view::npos || !LearnerSettings::ValidKey(line.substr(0, eq))) continue;
        lines.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    return lines;
}

bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool LearnerSettings::ValidKey(std::string_view key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

std::optional<std::string> LearnerSettings::Read(const std::filesystem::path& dataDir, std::string_view key) {
    const std::optional<std::string> text = ReadFile(dataDir / FileName);
    if (!text) return std::nullopt;
    std::optional<std::string> value;
    // The last line of a key counts, as a file edited by hand would mean.
    for (auto& [k, v] : Parse(*text)) {
        if (k == key) value = std::move(v);
    }
    return value;
}

bool LearnerSettings::Write(const std::filesystem::path& dataDir, std::string_view key,
                            std::string_view value) {
    // A line break inside the value would be read back as the start of another line, possibly
    // another key.
    if (!ValidKey(key) || value.find_first_of("\r\n") != std::string_view::npos) return false;
    if (!Files::CreatePrivateDirectory(dataDir)) return false;
    // A file that is missing or that ReadFile turns down counts as empty, so the first write
    // starts from no lines.
    Lines lines = Parse(ReadFile(dataDir / FileName).value_or(""));
    // Takes out every duplicate of the key, so the one line added below is the one Read finds.
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [&](const auto& line) { return line.first == key; }),
        lines.end());
    lines.emplace_back(std::string(key), std::string(value));
    std::string text;
    for (const auto& [k, v] : lines) text += k + "=" + v + "\n";
    // ReadFile would turn down a larger file, so the write stops here and the old file stays as it
    // was.
    if (text.size() > MaxFileBytes) return false;

    const std::filesystem::path target = dataDir / FileName;
    // In the same directory as the target, because rename cannot move a file across file systems.
    std::filesystem::path temporary = target;
    temporary += ".tmp" + std::to_string(::getpid());
    // A temporary left by a crash is ours to replace; a link in its place is never followed.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // The data must reach the disk before the rename, or a power loss could leave the new name on
    // an incomplete file.
    const bool written = WriteWhole(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace quillora
