#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quillora::testing {

// The headless app as a child process driven over its control channel.
class HeadlessApp {
public:
    // `extraArgs` follow "--headless --control -"; `env` is added to the environment. Unless
    // `firstUse`, the first-use marker is laid down in the QUILLORA_DATA_DIR of `env`, so the
    // guided tour does not cover the screen.
    HeadlessApp(const std::string& binary, std::vector<std::string> extraArgs,
                std::map<std::string, std::string> env = {}, bool firstUse = false);
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // Sends one command line and returns the answer line ("" when the app has gone).
    std::string Send(const std::string& commandJson);
    // Closes standard input and waits for the exit status.
    int Finish();
    // Ends the app at once with `signal` (SIGKILL: as a phone's system does, nothing of it runs);
    // the exit status as Finish gives it.
    int Kill(int signal);
    // What the app wrote to standard error so far (read after Finish).
    std::string StandardError() const;

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string errPath_;
    std::string buffer_;
};

// The lines of a terminal's text that do not say what they are about: every line of the app's
// own reads "what: value" ("lesson: L101", "scoring: waiting"), never a bare value.
std::vector<std::string> LinesWithoutATopic(const std::string& terminal);

// Where the built programs are (the test's own directory holds them).
std::string BinaryPath(const std::string& name);

}  // namespace quillora::testing
