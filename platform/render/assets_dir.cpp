/*
 * Picks the picture folder by trying an environment override, then the running executable's
 * location, then a path fixed at compile time.
 */
#include "platform/render/assets_dir.hpp"

#include <cstdlib>
#include <system_error>

namespace quillora {

std::filesystem::path FindAssetsDir() {
    if (const char* dir = std::getenv("QUILLORA_ASSETS_DIR"); dir != nullptr && *dir != '\0') return dir;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two parents up drops the file name and its folder: /usr/bin/app leads to
        // /usr/share/quillora/assets.
        std::filesystem::path installed = exe.parent_path().parent_path() / "share" / "quillora" / "assets";
        if (std::filesystem::is_directory(installed, ec)) return installed;
    }
    return QUILLORA_SOURCE_ASSETS_DIR;
}

}  // namespace quillora
