/*
 * Decides whether a request path may be served by looking at both of its forms. The raw form shows
 * encoded dots, slashes, backslashes and NULs, which decoding would turn into ordinary characters;
 * the decoded form is then checked byte by byte and segment by segment.
 */
#include "services/path_guard.hpp"

#include <cctype>

namespace quillora::services {
namespace {

// hexPair must be in lower case, as just the path's digits are folded.
bool ContainsEncoded(std::string_view raw, std::string_view hexPair) {
    for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
        if (raw[i] == '%' && std::tolower(static_cast<unsigned char>(raw[i + 1])) == hexPair[0] &&
            std::tolower(static_cast<unsigned char>(raw[i + 2])) == hexPair[1]) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsSafeRequestPath(std::string_view rawPath, std::string_view decodedPath) {
    for (const char* pair : {"2e", "2f", "5c", "00"}) {
        if (ContainsEncoded(rawPath, pair)) return false;
    }
    if (decodedPath.empty() || decodedPath.front() != '/') return false;
    for (char c : decodedPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '%') return false;
    }
    // "/a//b" is refused, as its empty segment ends at 3 and not at the size, 5; "/a/" and "/"
    // pass, as theirs ends at the size.
    std::size_t start = 1;
    while (start <= decodedPath.size()) {
        std::size_t end = decodedPath.find('/', start);
        if (end == std::string_view::npos) end = decodedPath.size();
        const auto segment = decodedPath.substr(start, end - start);
        if (segment == "." || segment == "..") return false;
        // An empty segment is a doubled slash, except a single trailing one.
        if (segment.empty() && end != decodedPath.size()) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace quillora::services
