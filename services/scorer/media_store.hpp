#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::scorer {

// The recordings and pictures kept for the replies' AudioUrl and ImageUrl, one directory,
// files named by scoring id ("<32 hex digits>.wav" / ".png"). Only such names are ever read,
// so a request can reach nothing else in the directory or outside it.
class MediaStore {
public:
    static constexpr std::chrono::hours Retention{24 * 7};

    explicit MediaStore(std::filesystem::path directory);

    // Creates the directory; false with a reason if it cannot.
    bool Prepare(std::string* error) const;

    // A fresh random scoring id.
    static std::string NewId();

    // Whether `fileName` is a name this store makes, and the content type it is served with.
    static std::optional<std::string> ContentTypeOf(std::string_view fileName);

    // The full path of a name this store makes.
    std::filesystem::path PathOf(std::string_view fileName) const { return directory_ / fileName; }

    // Writes through a temporary name, so readers never see half a file.
    bool Write(std::string_view fileName, std::string_view bytes) const;

    // Writes with `write(path)` to a temporary name, then moves it into place.
    template <class WriteTo>
    bool WriteWith(std::string_view fileName, WriteTo&& write) const {
        const std::filesystem::path temporary = TemporaryPathFor(fileName);
        if (!write(temporary)) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
        return MoveIntoPlace(temporary, fileName);
    }

    std::optional<std::string> Read(std::string_view fileName) const;

    // Removes kept files last written before `now - Retention`; returns how many.
    int RemoveOlderThanRetention(std::filesystem::file_time_type now) const;

private:
    std::filesystem::path TemporaryPathFor(std::string_view fileName) const;
    bool MoveIntoPlace(const std::filesystem::path& temporary, std::string_view fileName) const;

    std::filesystem::path directory_;
};

}  // namespace quillora::scorer
