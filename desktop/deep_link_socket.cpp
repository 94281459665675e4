/*
 * Passes links to an already running app over a Unix socket, one text line per connection. The
 * running app calls Listen once and then Poll repeatedly; Poll accepts clients, Serve gathers each
 * one's line, and Answer checks the link, gives it to the receiver and words the reply. A second
 * process calls HandOverDeepLink, which sends the line and waits for that reply. Both sides must
 * use the same path, which DeepLinkSocketPath derives from the user's environment.
 */
#include "desktop/deep_link_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillora {

namespace {

constexpr std::string_view Operation = "open-url ";

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string p = path.string();
    // One byte is kept for the closing zero: with a sun_path of 108 bytes, a path of 107 fits and
    // one of 108 is refused.
    if (p.empty() || p.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
    return true;
}

// Connects to the socket at `path`: the descriptor, or -1 with errno set.
int Connect(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and callers are promised the reason connect failed.
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// Asks the kernel who opened the connection, so the client's own words play no part. A failed
// query counts as another user.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == getuid();
}

void SendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // A client that has gone gives an error here instead of a SIGPIPE that would end the app.
        // A full buffer drops the rest of the answer, so Poll does not wait for a slow reader.
        const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A folder only this user can enter: made if missing, refused if anyone else could use it.
bool PrivateFolder(const std::filesystem::path& dir, std::string& error) {
    // An existing folder is no error yet; the check below decides whether it can be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder is refused too. Any right for
    // group or others fails the mask: 0700 passes, 0750 does not.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        error = dir.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

}  // namespace

bool AcceptableDeepLink(std::string_view url) {
    // Operation is 9 bytes and the newline 1, so a link may have MaxLine - 10 bytes for the whole
    // request to fit in MaxLine.
    if (url.empty() || url.size() > DeepLinkServer::MaxLine - Operation.size() - 1) return false;
    for (char c : url) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // UTF-8 text would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

std::filesystem::path DeepLinkSocketPath(std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or unset value falls through to the folder under /tmp.
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        // The runtime folder is the user's own by definition; still, never trust a shared one.
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
            (st.st_mode & 077) == 0) {
            return std::filesystem::path(runtime) / "quillora-deeplink.sock";
        }
    }
    // User id 1000 gets /tmp/quillora-1000. If that folder is refused, the result is an empty path
    // with error filled in.
    const std::filesystem::path dir = "/tmp/quillora-" + std::to_string(getuid());
    if (!PrivateFolder(dir, error)) return {};
    return dir / "deeplink.sock";
}

std::unique_ptr<DeepLinkServer> DeepLinkServer::Listen(const std::filesystem::path& path, Receiver receiver,
                                                       std::string& error) {
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        error = "socket path too long: " + path.string();
        return nullptr;
    }
    // The second round serves the case where bind finds the name taken after the probe: it probes
    // again and meets either a listening app or a leftover file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Must come before the unlink below, or a running app would lose its socket file and could
        // no longer be reached.
        if (const int probe = Connect(path); probe >= 0) {
            close(probe);
            error = "another app is listening at " + path.string();
            return nullptr;
        }
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            // An ordinary file or folder at this path is left untouched.
            if (!S_ISSOCK(st.st_mode)) {
                error = path.string() + " exists and is not a socket";
                return nullptr;
            }
            // Nobody answers: what is left is the socket of an app that ended.
            unlink(path.c_str());
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return nullptr;
        }
        // The socket file must never exist with wider rights, not even for a moment.
        const mode_t old = umask(077);
        const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Kept before close can change it, as both the retry and the message depend on it.
        const int bindErrno = errno;
        // The umask belongs to the whole process, so it is put back at once, whether or not bind
        // succeeded.
        umask(old);
        if (bound != 0) {
            close(fd);
            if (bindErrno == EADDRINUSE) continue;  // another app started at the same moment
            error = "bind " + path.string() + ": " + std::strerror(bindErrno);
            return nullptr;
        }
        chmod(path.c_str(), 0600);
        if (listen(fd, 8) != 0) {
            error = std::string("listen: ") + std::strerror(errno);
            close(fd);
            unlink(path.c_str());
            return nullptr;
        }
        struct stat mine {};
        lstat(path.c_str(), &mine);
        // The inode number lets the destructor tell this socket file from a later one at the same
        // path.
        return std::make_unique<DeepLinkServer>(Token{}, fd, path, std::move(receiver), mine.st_ino);
    }
    error = "another app is starting at " + path.string();
    return nullptr;
}

DeepLinkServer::DeepLinkServer(Token, int fd, std::filesystem::path path, Receiver receiver, ino_t inode)
    : fd_(fd), path_(std::move(path)), receiver_(std::move(receiver)), inode_(inode) {}

DeepLinkServer::~DeepLinkServer() {
    for (const Client& c : clients_) close(c.fd);
    close(fd_);
    // Only our own socket file goes; a newer app may have replaced it.
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

void DeepLinkServer::Poll() {
    // With 16 clients open, further connections wait in the listen queue until a place is free.
    while (clients_.size() < 16) {
        // The listening socket does not block, so this fails as soon as nobody is waiting and Poll
        // goes on to the open clients.
        const int client = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) break;
        if (!SameUser(client)) {
            close(client);
            continue;
        }
        clients_.push_back({client, {}, std::chrono::steady_clock::now()});
    }
    // The receiver runs inside this loop through Serve and Answer, so it must not call Poll or
    // destroy the server.
    std::erase_if(clients_, [this](Client& c) {
        if (!Serve(c)) return false;
        close(c.fd);
        return true;
    });
}

// Reads what has arrived without waiting; true means the client is finished and Poll closes it,
// false keeps it for the next Poll.
bool DeepLinkServer::Serve(Client& client) {
    char chunk[1024];
    while (true) {
        const ssize_t n = recv(client.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            client.buffer.append(chunk, static_cast<std::size_t>(n));
            // The whole buffer is searched, so a line split over several reads or polls is put
            // together. Bytes after the first newline are dropped.
            const auto newline = client.buffer.find('\n');
            if (newline != std::string::npos) {
                SendAll(client.fd, Answer(client.buffer.substr(0, newline)));
                return true;
            }
            // Reached while no newline has come, this bounds the memory one client can take;
            // AcceptableDeepLink applies the exact limit to the link.
            if (client.buffer.size() > MaxLine) {
                SendAll(client.fd, "error line too long\n");
                return true;
            }
            continue;
        }
        if (n == 0) return true;  // closed before a whole line
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == EINTR) continue;
        return true;
    }
    // Counted from the accept and not from the last byte, so a client sending slowly cannot hold
    // its place for longer by sending more.
    return std::chrono::steady_clock::now() - client.since > ClientTimeout;
}

std::string DeepLinkServer::Answer(const std::string& line) {
    std::string_view text = line;
    // Lines ending in \r\n are taken as well; left in, the \r would fail the link check as a
    // control character.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // substr shortens itself at the end of the text, so a line shorter than Operation simply fails
    // to match.
    if (text.substr(0, Operation.size()) != Operation) return "error unknown operation\n";
    const std::string url(text.substr(Operation.size()));
    if (!AcceptableDeepLink(url)) return "error unusable link\n";
    // The answer is ok once the link passes the check, whatever the receiver does with it.
    if (receiver_) receiver_(url);
    return "ok\n";
}

bool DeepLinkListenerRunning(const std::filesystem::path& path) {
    // The server sees this probe as a client that closed before a whole line and drops it without
    // calling the receiver.
    const int fd = Connect(path);
    if (fd < 0) return false;
    close(fd);
    return true;
}

HandOver HandOverDeepLink(const std::filesystem::path& path, const std::string& url, std::string& answer) {
    const int fd = Connect(path);
    // Any failure to connect counts as no running app, and answer is then left unchanged.
    if (fd < 0) return HandOver::NoRunningApp;
    // Two seconds for each single send or receive, not for the whole exchange, so an app that has
    // stopped polling cannot hold this process for good.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const std::string line = std::string(Operation) + url + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        // A failed send does not end the exchange, as the server may have answered before it
        // closed.
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    answer.clear();
    char chunk[256];
    // The size is tested before each read of up to 256 bytes, so answer holds at most 1279.
    while (answer.find('\n') == std::string::npos && answer.size() < 1024) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    if (const auto nl = answer.find('\n'); nl != std::string::npos) answer.resize(nl);
    // A timeout or an early close also ends as Refused, so Refused does not prove that the link
    // was not received.
    return answer == "ok" ? HandOver::Delivered : HandOver::Refused;
}

}  // namespace quillora
