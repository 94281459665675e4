/*
 * Finds the end of an HTTP request head in bytes that arrive piecemeal and enforces rules on its
 * size, its line count and its Content-Length. Scan resumes at the offsets kept from the last call
 * and, at the empty line, passes the whole head to Check, which accepts or refuses it. The first
 * verdict stands: later scans return it until Reset. HeadRefusalReply turns a status and a reason
 * into the bytes to send.
 */
#include "services/request_head.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

namespace quillora::services {
namespace {

bool SpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const char* PhraseOf(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace

RequestHead::State RequestHead::Refuse(int status, std::string reason) {
    state_ = State::Refused;
    status_ = status;
    reason_ = std::move(reason);
    return state_;
}

RequestHead::State RequestHead::Scan(std::string_view received) {
    if (state_ != State::Incomplete) return state_;
    // Bytes past the limit are not looked at, so a head ending exactly at the limit passes even
    // when body bytes follow it in the buffer.
    const std::size_t end = std::min(received.size(), limits_.maxBytes);
    for (std::size_t i = scanned_; i < end; ++i) {
        if (received[i] != '\n') continue;
        const std::string_view line = received.substr(lineStart_, i + 1 - lineStart_);
        // As the library reads it: the request line is the first line whatever it holds, and the
        // head ends at the first bare CR LF after it.
        if (lines_ >= 1 && line == "\r\n") {
            scanned_ = i + 1;
            length_ = i + 1;
            return Check(received.substr(0, length_));
        }
        ++lines_;
        lineStart_ = i + 1;
        // The empty line returns before it is counted, so with a limit of 100 the request line and
        // 99 header lines pass and one more is refused.
        if (lines_ > limits_.maxLines) {
            scanned_ = i + 1;
            return Refuse(431,
                          "the request head has more than " + std::to_string(limits_.maxLines) + " lines");
        }
    }
    scanned_ = end;
    // No end was found up to here. Exactly maxBytes received still waits as Incomplete; one byte
    // more is refused.
    if (received.size() > limits_.maxBytes) {
        return Refuse(431,
                      "the request head is larger than " + std::to_string(limits_.maxBytes >> 10) + " KiB");
    }
    return state_;
}

// A length the library would read as something else ("-1" and "+5" through strtoull, "0x100" as
// 0) is refused before any body is waited for; so are two lengths that disagree.
RequestHead::State RequestHead::Check(std::string_view head) {
    std::optional<std::string_view> length;
    // Scan calls this only after a first line and an empty line have ended, so the searches for a
    // newline succeed.
    std::size_t start = head.find('\n') + 1;
    while (start < head.size()) {
        const std::size_t newline = head.find('\n', start);
        std::string_view line = head.substr(start, newline - start + 1);
        start = newline + 1;
        // The library skips a line that does not end in CR LF.
        if (line.size() < 2 || line[line.size() - 2] != '\r') continue;
        line.remove_suffix(2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !EqualsIgnoreCase(line.substr(0, colon), "Content-Length"))
            continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && SpaceOrTab(value.front())) value.remove_prefix(1);
        while (!value.empty() && SpaceOrTab(value.back())) value.remove_suffix(1);
        std::uint64_t number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
        // Empty values, signs and lists such as 5, 5 fail the digit test; a number beyond 64 bits
        // passes it but fails in from_chars.
        if (!digits || ec != std::errc() || ptr != value.data() + value.size()) {
            return Refuse(400, "Content-Length must be a number of bytes");
        }
        // Compared as text, so 5 given twice is accepted while 5 and 05 are refused.
        if (length && *length != value) return Refuse(400, "two Content-Length headers disagree");
        length = value;
    }
    state_ = State::Complete;
    return state_;
}

// The reason goes between the quotes unescaped, so it must hold no quote, backslash or control
// character.
std::string HeadRefusalReply(int status, std::string_view reason) {
    std::string body = "{\"error\":\"";
    body += reason;
    body += "\"}";
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + PhraseOf(status) + "\r\n";
    if (status == 503) reply += "Retry-After: 5\r\n";
    reply += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n";
    return reply + body;
}

}  // namespace quillora::services
