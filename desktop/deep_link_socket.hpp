#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// One app per learner: the first desktop app listens on a local socket, and a second launch
// (a link clicked in the browser) hands its link over and exits. The socket lives in
// $XDG_RUNTIME_DIR (else a private folder under /tmp), is mode 0600, and answers only
// connections of the same user. The only operation is a line "open-url <link>\n", answered
// "ok\n" or "error <why>\n".
class DeepLinkServer {
public:
    using Receiver = std::function<void(const std::string& url)>;

    // Listens at `path` (see DeepLinkSocketPath). Null with `error` set when another app
    // already answers there or the socket cannot be made. A socket file left by an app that
    // ended without cleaning up is replaced.
    static std::unique_ptr<DeepLinkServer> Listen(const std::filesystem::path& path, Receiver receiver,
                                                  std::string& error);
    ~DeepLinkServer();
    DeepLinkServer(const DeepLinkServer&) = delete;
    DeepLinkServer& operator=(const DeepLinkServer&) = delete;

    // Main thread, once a frame: accepts, reads and answers without ever blocking.
    void Poll();
    const std::filesystem::path& Path() const { return path_; }

    struct Token {};
    DeepLinkServer(Token, int fd, std::filesystem::path path, Receiver receiver, ino_t inode);

    static constexpr std::size_t MaxLine = 8192;
    static constexpr std::chrono::milliseconds ClientTimeout{2000};

private:
    struct Client {
        int fd;
        std::string buffer;
        std::chrono::steady_clock::time_point since;
    };
    // True when the client is done (answered or dropped).
    bool Serve(Client& client);
    std::string Answer(const std::string& line);

    int fd_;
    std::filesystem::path path_;
    Receiver receiver_;
    ino_t inode_;
    std::vector<Client> clients_;
};

// Where the socket of this user's app lives; empty with `error` when no private folder can be
// had.
std::filesystem::path DeepLinkSocketPath(std::string& error);

enum class HandOver { NoRunningApp, Delivered, Refused };

// A second launch: gives `url` to the app listening at `path`, waiting at most two seconds.
HandOver HandOverDeepLink(const std::filesystem::path& path, const std::string& url, std::string& answer);

// Whether an app answers at `path`.
bool DeepLinkListenerRunning(const std::filesystem::path& path);

// A link fit to pass on: one line of printable text, not too long.
bool AcceptableDeepLink(std::string_view url);

}  // namespace quillora
