#pragma once

#include <filesystem>
#include <string>

namespace quillora {

// The persistent data directory and the temporary cache directory, created with mode 0700.
// $XDG_DATA_HOME/quillora and $XDG_CACHE_HOME/quillora (with the XDG defaults under $HOME);
// QUILLORA_DATA_DIR and QUILLORA_CACHE_DIR override them.
class Files {
public:
    static Files FromEnvironment();
    Files(std::filesystem::path dataDir, std::filesystem::path cacheDir);

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const std::filesystem::path& CacheDir() const { return cacheDir_; }
    // Creates the directory (and its parents) with mode 0700; false if that fails or if what
    // is there is not a private directory of ours (see OpenPrivateDirectory).
    static bool CreatePrivateDirectory(const std::filesystem::path& dir);
    // The directory, created when missing, opened for use with openat(): a descriptor the caller
    // closes, or -1. It must be a directory owned by this user; others' access is removed. The
    // name may be a link to such a directory when the link itself is ours (or the system's): a
    // link planted by someone else in a shared place never leads the app's files elsewhere.
    static int OpenPrivateDirectory(const std::filesystem::path& dir);

private:
    std::filesystem::path dataDir_;
    std::filesystem::path cacheDir_;
};

}  // namespace quillora
