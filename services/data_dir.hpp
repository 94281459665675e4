#pragma once
// The service's data directory: the database, the speech cache and the demo token file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::services {

// $XDG_DATA_HOME/quillora-services, or ~/.local/share/quillora-services when it is unset.
std::filesystem::path DefaultDataDir();

// Creates the directory (and its parents); the directory itself is made private (0700).
bool EnsurePrivateDir(const std::filesystem::path& dir, std::string* error);

// A directory several processes (of several users) share, such as the media cache: made
// private (0700) when it is new, but one that exists keeps the mode its operator gave it (a
// group's setgid directory, 2770); it only has to be writable.
bool EnsureSharedDir(const std::filesystem::path& dir, std::string* error);

// Writes the file readable by its owner only (0600), atomically through a temporary name.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view content, std::string* error);

std::optional<std::string> ReadTextFile(const std::filesystem::path& file);

}  // namespace quillora::services
