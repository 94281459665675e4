/*
 * Creates a database file with owner-only permissions, then has SQLite open it.
 */
#include "progress/sqlite_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quillora {

std::string SqliteFile::Open(const std::filesystem::path& path) {
    // Made private before SQLite sees it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::error_code(errno, std::generic_category()).message();
    ::fchmod(fd, 0600);
    ::close(fd);
    // SQLite may set handle even when opening fails; the message is read from it, and the
    // destructor closes it.
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK)
        return handle != nullptr ? Error() : std::string("no memory");
    sqlite3_busy_timeout(handle, 50);
    sqlite3_extended_result_codes(handle, 1);
    return {};
}

}  // namespace quillora
