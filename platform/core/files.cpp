#include "platform/core/files.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace quillora {
namespace {

std::filesystem::path FromEnv(const char* overrideName, const char* xdgName, const char* homeRelative) {
    if (const char* v = std::getenv(overrideName); v != nullptr && *v != '\0') return v;
    if (const char* v = std::getenv(xdgName); v != nullptr && *v != '\0') return std::filesystem::path(v) / "quillora";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && *home != '\0') ? home : "/tmp";
    return base / homeRelative / "quillora";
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
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
        std::filesystem::create_directories(parent, ec);
    }
    if (::mkdir(dir.c_str(), 0700) != 0) return std::filesystem::is_directory(dir, ec);
    return true;
}

}  // namespace quillora
