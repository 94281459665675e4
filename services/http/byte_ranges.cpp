/*
 * Turns a Range header into one stretch of a body and streams that stretch, from memory or from a
 * file, in bounded pieces. ServeBytes and ServeFile differ in the writer they hand to Answer,
 * which asks ResolveRanges for the verdict, sets status and headers, and registers a content
 * provider. The provider runs after the handler has returned, so what it reads from is captured in
 * the writer: the owner of the bytes, or the open file.
 */
#include "services/http/byte_ranges.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace quillora::http {
namespace {

constexpr std::size_t kPiece = 64 << 10;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A run of digits as a number (saturated: a position past any body is past this one's end too).
std::optional<std::uint64_t> Digits(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return UINT64_MAX;
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Half-open, so touching spans meet at equal numbers and a length is end minus first: "0-99"
// becomes {0, 100}.
struct Span {
    std::uint64_t first;
    std::uint64_t end;  // one past the last byte
};

// The library has already taken the Range header apart (and answered 416 itself when it could
// not); the routes here answer ranges themselves, so its reading must not be applied again.
void TakeRangesFromTheLibrary(const httplib::Request& request) {
    // The request is the library's own non-const object, handed to handlers as const.
    const_cast<httplib::Request&>(request).ranges.clear();  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

// `write` gets an absolute position in the body, a length it must not pass, and the sink. It may
// write less than asked, since the library calls again with the offset moved on; returning false
// gives the reply up.
void Answer(const httplib::Request& request, httplib::Response& response, std::size_t size,
            const std::string& contentType,
            const std::function<bool(std::size_t, std::size_t, httplib::DataSink&)>& write) {
    TakeRangesFromTheLibrary(request);
    const RangeAnswer answer =
        ResolveRanges(request.has_header("Range") ? request.get_header_value("Range") : "", size);
    response.set_header("Accept-Ranges", "bytes");
    if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content("", "text/plain");
        return;
    }
    ByteRange part{0, size};
    if (answer.kind == RangeAnswer::Kind::Part) {
        part = answer.part;
        response.status = 206;
        // The header's last position is inclusive, hence the minus one: first 100 and length 200
        // of a 1000-byte body read "bytes 100-299/1000".
        response.set_header("Content-Range", "bytes " + std::to_string(part.first) + "-" +
                                                 std::to_string(part.first + part.length - 1) + "/" +
                                                 std::to_string(size));
    } else {
        response.status = 200;
    }
    if (part.length == 0) {
        response.set_content("", contentType);
        return;
    }
    response.set_content_provider(
        part.length, contentType,
        [write, part](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // The library's offset counts from the start of the part, not of the body: for bytes
            // 100000-299999 an offset of 65536 reads from 165536.
            return write(part.first + offset, std::min({length, kPiece, part.length - offset}), sink);
        });
}

}  // namespace

RangeAnswer ResolveRanges(std::string_view range, std::size_t size) {
    range = Trim(range);
    constexpr std::string_view unit = "bytes=";
    if (range.size() < unit.size() || range.substr(0, unit.size()) != unit) return {};
    range.remove_prefix(unit.size());
    std::vector<Span> spans;
    std::size_t named = 0;
    while (true) {
        const auto comma = range.find(',');
        const std::string_view spec = Trim(range.substr(0, comma));
        if (!spec.empty()) {
            // Empty list elements, as in "0-1,,5-6", are skipped and not counted.
            if (++named > kMaxRanges) return {RangeAnswer::Kind::Unsatisfiable, {}};
            const auto dash = spec.find('-');
            if (dash == std::string_view::npos) return {};
            const auto first = Digits(Trim(spec.substr(0, dash)));
            const auto last = Digits(Trim(spec.substr(dash + 1)));
            if (dash == 0) {
                // The last N bytes.
                if (!last) return {};
                // "-500" on a 200-byte body becomes {0, 200}; "-0" names no byte, adds no span,
                // and alone ends as 416.
                if (*last > 0 && size > 0)
                    spans.push_back({size - std::min<std::uint64_t>(*last, size), size});
            } else {
                if (!first || (!last && !Trim(spec.substr(dash + 1)).empty())) return {};
                if (last && *last < *first) return {};
                // A range that starts at or past the end is dropped without spoiling the others;
                // "5-" has no last number and runs to the end.
                if (*first < size)
                    spans.push_back({*first, last ? std::min<std::uint64_t>(*last + 1, size) : size});
            }
        }
        if (comma == std::string_view::npos) break;
        range.remove_prefix(comma + 1);
    }
    if (named == 0) return {};
    if (spans.empty()) return {RangeAnswer::Kind::Unsatisfiable, {}};
    // Sorted by start, one pass can join them. "200-299,0-99,50-199" gives {0, 100}, {50, 200},
    // {200, 300} and joins to 300 bytes from 0; "0-9,20-29" stops at the gap, as 20 lies past 10.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    Span joined = spans.front();
    for (const Span& span : spans) {
        if (span.first > joined.end) return {RangeAnswer::Kind::Unsatisfiable, {}};
        joined.end = std::max(joined.end, span.end);
    }
    return {RangeAnswer::Kind::Part,
            {static_cast<std::size_t>(joined.first), static_cast<std::size_t>(joined.end - joined.first)}};
}

void ServeBytes(const httplib::Request& request, httplib::Response& response, std::string_view bytes,
                std::shared_ptr<const void> owner, const std::string& contentType) {
    Answer(request, response, bytes.size(), contentType,
           [bytes, owner = std::move(owner)](std::size_t at, std::size_t length, httplib::DataSink& sink) {
               return sink.write(bytes.data() + at, length);
           });
}

bool ServeFile(const httplib::Request& request, httplib::Response& response,
               const std::filesystem::path& path, const std::string& contentType) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the file served even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Closed with the last copy of the provider, once the reply is written or given up.
    struct OpenFile {
        explicit OpenFile(int f) : fd(f) {}
        ~OpenFile() { ::close(fd); }
        OpenFile(const OpenFile&) = delete;
        OpenFile& operator=(const OpenFile&) = delete;
        int fd;
    };
    // Shared because the provider is a std::function, which must be copyable, while the descriptor
    // must be closed once.
    const auto file = std::make_shared<const OpenFile>(fd);
    Answer(request, response, static_cast<std::size_t>(info.st_size), contentType,
           [file](std::size_t at, std::size_t length, httplib::DataSink& sink) {
               char piece[kPiece];
               // pread takes its own position, so no file offset has to be kept between calls.
               const ssize_t n =
                   ::pread(file->fd, piece, std::min(length, sizeof piece), static_cast<off_t>(at));
               // A file cut short while it is served ends the reply: the length was said already.
               if (n <= 0) return false;
               return sink.write(piece, static_cast<std::size_t>(n));
           });
    return true;
}

}  // namespace quillora::http
