/*
 * Runs the app as a child process and talks to it over two pipes: command lines go to its standard
 * input and answer lines come back from its standard output, while its standard error goes to a
 * temporary file. The constructor forks, Send trades one line for one line, and Finish closes the
 * input, reaps the child and gives its status. Kill and the destructor both end in Finish. A pid_
 * of -1 marks a child that is already reaped.
 */
#include "tests/support/headless_app.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_engine.hpp"

namespace quillora::testing {

std::string BinaryPath(const std::string& name) {
    // Test executables and the programs all land in the build's bin/ folder.
    char self[4096] = {};
    // readlink adds no terminating zero, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return name;
    return (std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path() / name)
        .string();
}

HeadlessApp::HeadlessApp(const std::string& binary, std::vector<std::string> extraArgs,
                         std::map<std::string, std::string> env, bool firstUse) {
    // Done before the fork, so the marker is in place when the app starts. Only `env` is looked
    // at, not the test's own environment.
    if (const auto data = env.find("QUILLORA_DATA_DIR"); data != env.end() && !firstUse) {
        WriteTourMarker(data->second);
    }
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::abort();
    char errTemplate[] = "/tmp/quillora-e2e-stderr-XXXXXX";
    const int errFd = mkstemp(errTemplate);
    errPath_ = errTemplate;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(errFd, 2);
        // If the child kept this write end, its standard input would never reach end of file when
        // Finish closes the parent's end.
        close(toChild[1]);
        close(fromChild[0]);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<std::string> args = {binary, "--headless", "--control", "-"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        // The pointers lead into the strings of `args`, so they are taken once that vector has
        // stopped growing.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process; reached
        // when execv fails.
        _exit(127);
    }
    close(errFd);
    close(toChild[0]);
    // With the parent's copy closed, read in Send returns 0 once the app is gone.
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    // Writing to an app that has ended then fails with an error, which Send turns into "". The
    // setting holds for the whole test process.
    signal(SIGPIPE, SIG_IGN);
}

HeadlessApp::~HeadlessApp() {
    if (pid_ > 0) {
        Finish();
    }
    if (!errPath_.empty()) unlink(errPath_.c_str());
}

std::string HeadlessApp::Send(const std::string& commandJson) {
    const std::string line = commandJson + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    while (true) {
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string answer = buffer_.substr(0, nl);
            // Bytes after the newline stay for the next call: from "a\nb" this answer is "a" and
            // "b" waits in buffer_.
            buffer_.erase(0, nl + 1);
            return answer;
        }
        // Bounded: a command never takes longer than this in the suite.
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) return "";
        char chunk[65536];
        const ssize_t n = read(out_, chunk, sizeof(chunk));
        if (n <= 0) return "";
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

int HeadlessApp::Finish() {
    if (pid_ <= 0) return -1;
    if (in_ >= 0) close(in_);
    in_ = -1;
    int status = 0;
    // 600 tries of 50 ms give the app about 30 seconds to end by itself before SIGKILL.
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        usleep(50000);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
    // A death by signal reads as in a shell: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int HeadlessApp::Kill(int signal) {
    if (pid_ > 0) kill(pid_, signal);
    return Finish();
}

std::string HeadlessApp::StandardError() const {
    std::ifstream f(errPath_);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> LinesWithoutATopic(const std::string& terminal) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < terminal.size()) {
        const std::size_t end = std::min(terminal.find('\n', from), terminal.size());
        std::string line = terminal.substr(from, end - from);
        from = end + 1;
        const std::size_t colon = line.find(": ");
        // An empty line and one that starts with ": " count as lacking a topic too.
        if (colon == std::string::npos || colon == 0) out.push_back(std::move(line));
    }
    return out;
}

}  // namespace quillora::testing
