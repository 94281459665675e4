/*
 * Answers host calls by logging them, and opens web addresses. Both URL openers apply the same
 * address check first; one then starts a child process per address, the other only records it. The
 * pid of each started child is kept until a later Open, or the destructor, collects it without
 * waiting.
 */
#include "platform/core/host.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "platform/core/log.hpp"

extern char** environ;

namespace quillora {

namespace {

class LoggingHostClass : public HostClass {
public:
    LoggingHostClass(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
    std::optional<std::string> CallStatic(std::string_view method, std::string_view arg) override {
        log_.Write("host call " + name_ + "." + std::string(method) + "(" + std::string(arg) + ")");
        return std::nullopt;
    }

private:
    Log& log_;
    std::string name_;
};

}  // namespace

std::unique_ptr<HostClass> LoggingHostBridge::OpenClass(std::string_view className, std::string&) {
    return std::make_unique<LoggingHostClass>(log_, std::string(className));
}

bool IsWebAddress(std::string_view url) {
    auto startsWith = [&](std::string_view p) {
        return url.size() >= p.size() && std::equal(p.begin(), p.end(), url.begin(), [](char want, char c) {
                   if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                   return c == want;
               });
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    for (char c : url) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and be
        // refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

BrowserUrlOpener::~BrowserUrlOpener() { ReapFinished(); }

void BrowserUrlOpener::ReapFinished() {
    std::vector<int> running;
    for (const int pid : children_) {
        int status = 0;
        // 0 means still running; a child just reaped, or an error (-1), drops out of the list.
        if (waitpid(pid, &status, WNOHANG) == 0) running.push_back(pid);
    }
    children_.swap(running);
}

bool BrowserUrlOpener::Open(std::string_view url, std::string& why) {
    ReapFinished();
    if (!IsWebAddress(url)) {
        why = "not an http or https address";
        return false;
    }
    std::string program = "xdg-open";
    std::string address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    // The address goes as one argument, with no shell to interpret it. Success means the child was
    // started, not that a page opened.
    if (const int failed = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
        failed != 0) {
        why = program + ": " + std::system_category().message(failed);
        return false;
    }
    children_.push_back(pid);
    return true;
}

bool RecordingUrlOpener::Open(std::string_view url, std::string& why) {
    if (!IsWebAddress(url)) {
        why = "not an http or https address";
        return false;
    }
    opened.emplace_back(url);
    return true;
}

}  // namespace quillora
