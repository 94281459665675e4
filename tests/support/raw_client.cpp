/*
 * Speaks HTTP to a local server over plain sockets, so that a test decides each byte sent.
 * ConnectFrom, Send and ReplyOn work step by step on a descriptor the caller owns and closes,
 * whereas SendRaw does a whole exchange on a socket of its own. Both ways of reading stop when
 * WholeReply finds the head and the announced body complete. StatusOf then reads the status from
 * the text ReplyOn gives.
 */
#include "tests/support/raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace quillora::testing {

int ConnectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // The local port is left at 0, so the kernel picks a free one and many connections can share a
    // source address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Send(int fd, const std::string& bytes) {
    // One call with no retry: a partial write gives false, though some bytes have gone out.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool KeepSendBufferSmall(int fd) {
    const int bytes = 64 << 10;
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

namespace {

// Whether `received` holds a whole reply: its head and the body its Content-Length announces.
bool WholeReply(const std::string& received) {
    // A reply without a Content-Length is never whole here, so its reader goes on until the close
    // or the time limit.
    const auto headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::string head = received.substr(0, headEnd);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto lengthAt = head.find("content-length: ");
    // The name with its colon and space is 16 characters, and stoul stops at the line's end. With
    // headEnd at 40 and a length of 5, 49 bytes are needed: 40, the 4 of the blank line, and the
    // body.
    return lengthAt != std::string::npos &&
           received.size() >= headEnd + 4 + std::stoul(head.substr(lengthAt + 16));
}

}  // namespace

std::string ReplyOn(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until && !WholeReply(out)) {
        pollfd p{fd, POLLIN, 0};
        // Short waits of 20 ms let the loop look at the deadline again while the server is silent.
        if (::poll(&p, 1, 20) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // On a close or an error, what came so far is still returned.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

RawReply SendRaw(int port, const std::string& request, int timeoutSeconds) {
    RawReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    // The limit holds for each single send or receive, not for the whole exchange.
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    for (std::size_t sent = 0; sent < request.size();) {
        const auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed send does not end the exchange: the server may have answered before taking the
        // whole request, and that answer is read next.
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    char buffer[8192];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
        // Enough once the head and the announced body are in (a server may hold a refused
        // connection open a while, to read what the client still sends).
        if (WholeReply(received)) break;
    }
    ::close(fd);
    const auto headEnd = received.find("\r\n\r\n");
    if (received.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    // "HTTP/1.1 " is 9 characters, so the three digits of the status start at index 9.
    reply.status = std::stoi(received.substr(9, 3));
    reply.head = received.substr(0, headEnd);
    reply.body = received.substr(headEnd + 4);
    return reply;
}

int StatusOf(const std::string& reply) {
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

}  // namespace quillora::testing
