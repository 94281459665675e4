#include "platform/http/http.hpp"

namespace quillora {

std::string HttpResponse::Text() const { return std::string(body.begin(), body.end()); }

void HttpRequest::Complete(HttpResponse response) {
    if (done_) return;
    response_ = std::move(response);
    done_ = true;
}

HttpAwaiter HttpClient::Get(std::string url, HttpHeaders headers) {
    return HttpAwaiter(Send(HttpRequestSpec{"GET", std::move(url), std::move(headers), std::nullopt}));
}

HttpAwaiter HttpClient::Post(std::string url, HttpHeaders headers, std::vector<std::uint8_t> body) {
    return HttpAwaiter(Send(HttpRequestSpec{"POST", std::move(url), std::move(headers), std::move(body)}));
}

std::vector<std::uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::string StatusError(long status) {
    if (status < 400) return {};
    return "HTTP " + std::to_string(status);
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
        if (c == '\r' || c == '\n' || c == '\0') return true;
    }
    return false;
}

}  // namespace quillora
