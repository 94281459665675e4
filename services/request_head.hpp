#pragma once
// A request head read as it arrives: where it ends, and whether it stays within the limits.
//
// The HTTP library reads a head line by line, keeps every line it gets and has no limit on their
// number; a client could make it hold gigabytes before the body begins. The server reads the head
// itself first, with this, and hands the library only a head that is within the limits. The end
// is found as the library finds it (the first line after the request line that is a bare CR LF),
// so both always agree on where the body starts.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillora::services {

struct HeadLimits {
    std::size_t maxBytes = std::size_t{64} << 10;  // the request line, header lines and the empty line
    std::size_t maxLines = 100;                    // the request line and header lines
};

class RequestHead {
public:
    enum class State {
        Incomplete,  // more bytes are needed
        Complete,    // Length() bytes are the head, and it is acceptable
        Refused,     // Status() and Reason() say why
    };

    explicit RequestHead(HeadLimits limits = {}) : limits_(limits) {}

    // `received` is everything received on the connection since the head began, the bytes of the
    // earlier calls included (and maybe the start of the body after them). Only the new bytes are
    // looked at, so a head that arrives a byte at a time costs no more than one that comes whole.
    State Scan(std::string_view received);

    State Current() const { return state_; }
    std::size_t Length() const { return length_; }
    int Status() const { return status_; }
    const std::string& Reason() const { return reason_; }

    // Starts over for the next request on the connection.
    void Reset() { *this = RequestHead(limits_); }

private:
    State Refuse(int status, std::string reason);
    State Check(std::string_view head);

    HeadLimits limits_;
    State state_ = State::Incomplete;
    std::size_t scanned_ = 0;    // bytes looked at so far
    std::size_t lineStart_ = 0;  // where the line under way began
    std::size_t lines_ = 0;      // lines ended so far
    std::size_t length_ = 0;
    int status_ = 0;
    std::string reason_;
};

// The reply a refused head gets: status, a JSON body, and the end of the connection.
std::string HeadRefusalReply(int status, std::string_view reason);

}  // namespace quillora::services
