#pragma once
// Bodies and files served with their ranges answered by streaming.
//
// Left to itself the HTTP library answers a request of many ranges by assembling every part in
// memory (2,700 ranges of "0-" on an 8 MB video made a reply of 438 MB), and says a wrong
// Content-Range for a range past the end. Here a range is read as RFC 9110 has it, the ranges of
// one request are coalesced where they overlap or touch, and what is served is one part (206)
// or the whole (200), written from the bytes or the file a piece at a time; anything else is 416.
#include <httplib.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::http {

// A request may name at most this many ranges; more is 416 whatever they say.
inline constexpr std::size_t kMaxRanges = 8;

struct ByteRange {
    std::size_t first = 0;
    std::size_t length = 0;
};

struct RangeAnswer {
    enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
    ByteRange part;  // for Part
};

// What `range` (the Range header's value; empty when there is none) asks of a body of `size`
// bytes. A header that is not a byte range at all is ignored (the whole body), as RFC 9110
// allows; one whose ranges all lie past the end, more than kMaxRanges ranges, or ranges that do
// not coalesce into one are Unsatisfiable.
RangeAnswer ResolveRanges(std::string_view range, std::size_t size);

// Answers `request` with `bytes` (which `owner` keeps alive until the reply is written): 200 or
// 206 with Accept-Ranges, or 416 with "Content-Range: bytes */size".
void ServeBytes(const httplib::Request& request, httplib::Response& response, std::string_view bytes,
                std::shared_ptr<const void> owner, const std::string& contentType);

// The same for the file at `path`, read a piece at a time while the reply is written; false
// (nothing set) when the file cannot be opened.
bool ServeFile(const httplib::Request& request, httplib::Response& response,
               const std::filesystem::path& path, const std::string& contentType);

}  // namespace quillora::http
