#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Plain lines, no levels or prefixes. Each line goes to standard error (unless muted) and is
// kept for the control channel until someone takes it.
class Log {
public:
    void Write(std::string_view line);
    std::vector<std::string> TakeLines();
    const std::vector<std::string>& AllLines() const { return all_; }
    void SetEcho(bool toStandardError) { echo_ = toStandardError; }
    void SetSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

private:
    std::vector<std::string> pending_;
    std::vector<std::string> all_;
    bool echo_ = true;
    std::function<void(std::string_view)> sink_;
};

}  // namespace quillora
