/*
 * Finds and prepares the directories the service keeps its files in, and reads and writes small
 * files whole. Failures come back as false or none, with the system's reason in `error` where
 * there is one.
 */
#include "services/data_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quillora::services {

std::filesystem::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask.
    if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "quillora-services";
    const char* home = std::getenv("HOME");
    // Without HOME the path is relative to the working directory.
    const std::filesystem::path base = home && *home ? std::filesystem::path(home) : ".";
    return base / ".local" / "share" / "quillora-services";
}

bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        if (error) *error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    if (::chmod(dir.c_str(), 0700) != 0) {
        if (error) *error = "cannot restrict " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool EnsureSharedDir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    // A new directory takes the private path.
    if (!std::filesystem::exists(dir, ec)) return EnsurePrivateDir(dir, error);
    if (!std::filesystem::is_directory(dir, ec)) {
        if (error) *error = dir.string() + " is not a directory";
        return false;
    }
    // Execute permission is needed too: without it files inside can't be reached.
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        if (error) *error = "cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The temporary file lies beside the target, because rename replaces a file in one step only
// within a file system. The process id keeps two processes off the same name.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view content, std::string* error) {
    const std::string temporary = file.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // The mode given to open() is reduced by the umask; 0600 must hold regardless.
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    // write may take only part of the content, so the loop goes on from `done`.
    while (ok && done < content.size()) {
        const auto written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    // Synced before the rename, so that a crash can't leave the final name on unwritten data. `ok`
    // stands last so that fsync and close run even after a failure.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
    }
    return ok;
}

std::optional<std::string> ReadTextFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace quillora::services
