/*
 * Keeps recordings and pictures as files in one directory, each named by a random id and an
 * extension. ContentTypeOf defines which names belong to the store; Read and the sweep both go by
 * it, so other files in the directory are neither served nor removed. TemporaryPathFor and
 * MoveIntoPlace let a file be built under a ".part" name and take its real name once finished. The
 * directory is the only state of a store, and Prepare has to create it before the first write.
 */
#include "services/scorer/media_store.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

namespace quillora::scorer {
namespace {

constexpr std::size_t IdLength = 32;
constexpr std::string_view TemporarySuffix = ".part";

// Lower-case digits only, as NewId writes them; an id in capitals is refused.
bool IsId(std::string_view text) {
    return text.size() == IdLength && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

MediaStore::MediaStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

// An existing directory is no error to create_directories, so a restart passes. The second test
// catches a path that exists as something else.
bool MediaStore::Prepare(std::string* error) const {
    std::error_code failure;
    std::filesystem::create_directories(directory_, failure);
    if (failure || !std::filesystem::is_directory(directory_)) {
        if (error) *error = "cannot create " + directory_.string() + ": " + failure.message();
        return false;
    }
    return true;
}

// Each draw gives 32 bits, eight hex digits with the lowest first (0x1234abcd becomes "dcba4321"),
// so four draws fill an id. The lock is there because the standard does not promise that one
// random_device can be used from several threads.
std::string MediaStore::NewId() {
    static std::mutex guard;
    static std::random_device entropy;
    static constexpr char Hex[] = "0123456789abcdef";
    std::string id;
    const std::lock_guard lock(guard);
    while (id.size() < IdLength) {
        const unsigned value = entropy();
        for (int shift = 0; shift < 32 && id.size() < IdLength; shift += 4)
            id.push_back(Hex[value >> shift & 0xF]);
    }
    return id;
}

// Demands exactly 36 characters, an id and ".wav" or ".png". That leaves no room for a path
// separator, and a temporary such as "<id>.wav.part" is too long to match.
std::optional<std::string> MediaStore::ContentTypeOf(std::string_view fileName) {
    if (fileName.size() != IdLength + 4 || !IsId(fileName.substr(0, IdLength))) return std::nullopt;
    const std::string_view extension = fileName.substr(IdLength);
    if (extension == ".wav") return "audio/wav";
    if (extension == ".png") return "image/png";
    return std::nullopt;
}

// Lies in the same directory as the final file, so the later rename stays within one file system
// and need not copy.
std::filesystem::path MediaStore::TemporaryPathFor(std::string_view fileName) const {
    return directory_ / (std::string(fileName) + std::string(TemporarySuffix));
}

bool MediaStore::MoveIntoPlace(const std::filesystem::path& temporary, std::string_view fileName) const {
    std::error_code failure;
    std::filesystem::rename(temporary, PathOf(fileName), failure);
    if (failure) std::filesystem::remove(temporary, failure);
    return !failure;
}

bool MediaStore::Write(std::string_view fileName, std::string_view bytes) const {
    return WriteWith(fileName, [&](const std::filesystem::path& path) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing before the test matters: the last buffered bytes go out here, and a full disk
        // may show only now.
        out.close();
        return bool(out);
    });
}

std::optional<std::string> MediaStore::Read(std::string_view fileName) const {
    if (!ContentTypeOf(fileName)) return std::nullopt;
    std::ifstream in(PathOf(fileName), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns how many files were removed, or 0 when the directory cannot be listed.
int MediaStore::RemoveOlderThanRetention(std::filesystem::file_time_type now) const {
    int removed = 0;
    std::error_code failure;
    std::filesystem::directory_iterator entries(directory_, failure);
    if (failure) return 0;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // Temporaries left by a crash are swept too, by the name they were to get.
        if (name.ends_with(TemporarySuffix)) name.resize(name.size() - TemporarySuffix.size());
        if (!ContentTypeOf(name)) continue;
        const auto written = entry.last_write_time(failure);
        // A file whose time cannot be read is left for a later sweep. One exactly as old as
        // Retention is removed.
        if (failure || now - written < Retention) continue;
        // remove returns false for a file that is already gone, so two sweeps at once do not both
        // count it.
        if (std::filesystem::remove(entry.path(), failure)) ++removed;
    }
    return removed;
}

}  // namespace quillora::scorer
