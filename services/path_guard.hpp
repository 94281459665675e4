#pragma once
// Refuses request paths that try to climb out of a route: ".." segments (plain or
// %-encoded), encoded slashes or backslashes, doubled slashes, NUL and control bytes, and
// anything still holding a "%" after decoding (double encoding). None of the service's own
// addresses need any of these, so refusing them costs nothing.
#include <string_view>

namespace quillora::services {

// rawPath: the request target up to "?", as sent; decodedPath: after %-decoding.
bool IsSafeRequestPath(std::string_view rawPath, std::string_view decodedPath);

}  // namespace quillora::services
