#pragma once

#include <chrono>
#include <string>

namespace quillora::testing {

// A TCP connection to 127.0.0.1:`port` from `source` (any 127.x.y.z: the whole block is this
// machine), so one test can be many clients at once; -1 when it cannot be made.
int ConnectFrom(const std::string& source, int port);

// Writes all of `bytes` to `fd` (no SIGPIPE); false when the connection took less.
bool Send(int fd, const std::string& bytes);

// Keeps `fd`'s send buffer at 64 KiB, so that what a test has sent stands for what the server
// read: loopback grows a send buffer to megabytes, and on a busy machine a test pouring a body
// in filled it before the server had its turn to stop reading. False when the socket refuses.
bool KeepSendBufferSmall(int fd);

struct RawReply {
    int status = 0;  // 0: no reply
    std::string head;
    std::string body;
};

// Sends `request` to 127.0.0.1:`port` exactly as given (a client library would tidy up ".."
// and announced lengths) and reads until the server closes, the head and the body its
// Content-Length announces (in any case) are in, or `timeoutSeconds` pass without a byte.
RawReply SendRaw(int port, const std::string& request, int timeoutSeconds = 10);

// What the server says on `fd`: read until it closes, the head and the body its Content-Length
// announces are in, or `limit` passes.
std::string ReplyOn(int fd, std::chrono::milliseconds limit);

// The status of an HTTP/1.1 reply, 0 when `reply` does not start with a status line.
int StatusOf(const std::string& reply);

}  // namespace quillora::testing
