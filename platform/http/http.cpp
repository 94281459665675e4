/*
 * Holds what HTTP clients share: how a request ends, the helpers that build requests, and the
 * rules for addresses and headers. Get(), ReadLocal() and Post() fill a spec, pass it to the
 * client's own Send() and wrap the shared request in an awaiter. A local read is checked by
 * LocalReadProblem(), which takes its path from LocalFilePath() and that in turn from
 * PercentDecode().
 */
#include "platform/http/http.hpp"

#include <sys/stat.h>

namespace quillora {

std::string HttpResponse::Text() const { return std::string(body.begin(), body.end()); }

// The first outcome wins. Clearing stop_ also releases whatever the client captured in it.
void HttpRequest::Complete(HttpResponse response) {
    if (done_) return;
    response_ = std::move(response);
    done_ = true;
    stop_ = nullptr;
}

void HttpRequest::Cancel() {
    if (done_) return;
    // Taken before it runs: stopping may complete the request, which clears it.
    auto stop = std::exchange(stop_, nullptr);
    if (stop) stop();
    // Has no effect if stopping already completed the request; otherwise it makes sure the request
    // ends.
    Complete(HttpResponse{"cancelled", 0, {}});
}

HttpAwaiter HttpClient::Get(std::string url, HttpHeaders headers,
                            std::optional<std::chrono::milliseconds> deadline, std::size_t maxBytes) {
    HttpRequestSpec spec{"GET", std::move(url), std::move(headers), std::nullopt};
    spec.deadline = deadline;
    spec.maxResponseBytes = maxBytes;
    // The awaiter must be kept until the reply is in: dropping it earlier cancels the request.
    return HttpAwaiter(Send(std::move(spec)));
}

HttpAwaiter HttpClient::ReadLocal(std::string fileUrl, std::size_t maxBytes) {
    HttpRequestSpec spec{"GET", std::move(fileUrl), {}, std::nullopt};
    // Get() and Post() leave this false, so a file address works only through here.
    spec.localFile = true;
    spec.maxResponseBytes = maxBytes;
    return HttpAwaiter(Send(std::move(spec)));
}

HttpAwaiter HttpClient::Post(std::string url, HttpHeaders headers, std::vector<std::uint8_t> body,
                             std::optional<std::chrono::milliseconds> deadline, std::size_t maxBytes) {
    // The body is set even when it has no bytes, unlike the absent body of a GET.
    HttpRequestSpec spec{"POST", std::move(url), std::move(headers), std::move(body)};
    spec.deadline = deadline;
    spec.maxResponseBytes = maxBytes;
    return HttpAwaiter(Send(std::move(spec)));
}

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string StatusError(long status) {
    // Anything below 400 passes, including redirects such as 302 and the 0 of a file read.
    if (status < 400) return {};
    return "HTTP " + std::to_string(status);
}

std::string WireUrl(std::string_view url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        // Where char is signed, a non-ASCII byte would be negative and give a wrong table index.
        const auto u = static_cast<unsigned char>(c);
        // A space (0x20) becomes "%20" and the UTF-8 bytes C3 A9 become "%C3%A9". '%' itself
        // passes, so encoding twice changes nothing more.
        if (u <= 0x20 || u >= 0x7f) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, 'A'. An incomplete or non-hex escape such as "%4" or "%zz"
        // is kept as it stands.
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            // Skips both digits, so decoding happens once: "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool HeaderIsUnsafe(const HttpHeader& header) {
    if (header.name.empty()) return true;
    for (const char c : header.name) {
        const auto u = static_cast<unsigned char>(c);
        // A token: no separators, no blanks, no control characters.
        if (u <= 0x20 || u >= 0x7f || c == ':' || c == '(' || c == ')' || c == '<' || c == '>' || c == '@' ||
            c == ',' || c == ';' || c == '\\' || c == '"' || c == '/' || c == '[' || c == ']' || c == '?' ||
            c == '=' || c == '{' || c == '}') {
            return true;
        }
    }
    for (const char c : header.value) {
        // A line break would end the header line early, and a zero byte would end a C string. An
        // empty value is allowed.
        if (c == '\r' || c == '\n' || c == '\0') return true;
    }
    return false;
}

std::optional<std::string> LocalFilePath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    // Only the host name is removed and its slash stays, so the path remains absolute.
    std::string_view path = url.substr(scheme.size());
    // "file:///tmp/x" and "file://localhost/tmp/x" name /tmp/x; other hosts are not local.
    if (path.rfind("localhost/", 0) == 0) path.remove_prefix(std::string_view("localhost").size());
    if (path.empty() || path.front() != '/') return std::nullopt;
    // Escapes in the path name the bytes they stand for, as they do for curl.
    return PercentDecode(path);
}

std::string LocalReadProblem(std::string_view url, std::size_t maxBytes) {
    const std::optional<std::string> path = LocalFilePath(url);
    if (!path) return "not a local file address";
    struct stat st {};
    // stat() follows symbolic links, so a link is judged by its target.
    if (::stat(path->c_str(), &st) != 0) return "Couldn't open file " + *path;
    if (!S_ISREG(st.st_mode)) return "not a regular file: " + *path;
    // A file of exactly `maxBytes` is still accepted.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return "file too large: " + *path;
    return {};
}

}  // namespace quillora
