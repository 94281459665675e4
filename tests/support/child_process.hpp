#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quillora::testing {

// A program started for a test (the reference services, flite) and stopped with the object.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {},
                 const std::string& outputPath = "/dev/null");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the exit (bounded); the exit status, or -1 on time-out (then killed).
    int Wait(int seconds = 60);
    bool Running();

private:
    pid_t pid_ = -1;
};

// Runs a program to its end and returns its exit status.
int RunProgram(std::vector<std::string> argv, int seconds = 60);

// True once something accepts connections on 127.0.0.1:port (waits up to `seconds`).
bool WaitForPort(int port, int seconds = 30);

}  // namespace quillora::testing
