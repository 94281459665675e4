#include "platform/core/files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quillora {
namespace {

std::filesystem::path HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    // Without HOME, the account's own home: never a shared place such as /tmp.
    if (const passwd* pw = getpwuid(getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return std::filesystem::current_path();
}

std::filesystem::path FromEnv(const char* overrideName, const char* xdgName, const char* homeRelative) {
    std::error_code ec;
    if (const char* v = std::getenv(overrideName); v != nullptr && *v != '\0') {
        // Relative overrides are taken from the working directory, once: the files are read back
        // through absolute "file:///" addresses.
        return std::filesystem::absolute(v, ec);
    }
    // XDG base directories count only when absolute.
    if (const char* v = std::getenv(xdgName); v != nullptr && v[0] == '/')
        return std::filesystem::path(v) / "quillora";
    return HomeDirectory() / homeRelative / "quillora";
}

}  // namespace

Files Files::FromEnvironment() {
    return Files(FromEnv("QUILLORA_DATA_DIR", "XDG_DATA_HOME", ".local/share"),
                 FromEnv("QUILLORA_CACHE_DIR", "XDG_CACHE_HOME", ".cache"));
}

Files::Files(std::filesystem::path dataDir, std::filesystem::path cacheDir)
    : dataDir_(std::move(dataDir)), cacheDir_(std::move(cacheDir)) {
    CreatePrivateDirectory(dataDir_);
    CreatePrivateDirectory(cacheDir_);
}

bool Files::CreatePrivateDirectory(const std::filesystem::path& dir) {
    const int fd = OpenPrivateDirectory(dir);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int Files::OpenPrivateDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ec))
        std::filesystem::create_directories(parent, ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    struct stat name {};
    if (::lstat(dir.c_str(), &name) != 0) return -1;
    if (S_ISLNK(name.st_mode) && name.st_uid != ::geteuid() && name.st_uid != 0) return -1;
    // What the name leads to is checked on the open directory itself, so a name swapped after
    // the check above changes nothing: everything written goes through this descriptor.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // Recordings live there: closed to everyone else.
    if (!ours || ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace quillora
