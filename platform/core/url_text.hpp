#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

// An identifier from outside (a deep link, a reply) written as exactly one path segment: every
// byte outside A–Z a–z 0–9 - . _ ~ becomes %XX, so "../x", "?", "#" or "/" cannot change which
// resource is asked for. Ordinary identifiers come out unchanged.
std::string EncodePathSegment(std::string_view text);

// Form-style escaping of a query value: UTF-8 bytes; a blank becomes "+"; bytes below 0x20 or
// above 0x7E and the reserved characters @ & ; : < > = ? " ' / \ ! # % + $ , { } | ^ [ ] `
// become "%" and two lower-case hex digits; every other byte stands for itself.
std::string EscapeQueryText(std::string_view text);

// A local file as a "file:///" address (each path segment percent-encoded): how the app reads its
// own recordings back through the download facility.
std::string FileAddress(const std::filesystem::path& path);

}  // namespace quillora
