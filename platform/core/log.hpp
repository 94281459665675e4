#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Plain lines, no levels or prefixes. Each line goes to standard error (unless muted) and is
// kept for the control channel until someone takes it. Memory is bounded for a process that runs
// for days: only the newest MaxLines lines are kept (taken or not), and a line longer than
// MaxLineBytes is cut there, at a character boundary, with "…" after it. Control characters in
// a line (a line break in a lesson id from a link, a terminal's escape) are written as escapes
// ("\r", "\n", "\t", "\x1b", "\u0085"), on the terminal and in the kept line alike.
class Log {
public:
    static constexpr std::size_t MaxLines = 1000;
    static constexpr std::size_t MaxLineBytes = 2000;

    void Write(std::string_view line);
    // A line about `topic` ("lesson", "recording", "scoring"): the terminal shows
    // "topic: line", the kept line (what the control channel's log answers) is the line alone.
    void Write(std::string_view topic, std::string_view line);
    // A line the terminal shows in words of its own ("recording: 9.33 s") while the kept line
    // is `line` alone ("9.33").
    void WriteShown(std::string_view terminal, std::string_view line);
    // The lines written since the last call, oldest first (at most MaxLines).
    std::vector<std::string> TakeLines();
    // The newest lines written, oldest first (at most MaxLines).
    std::vector<std::string> AllLines() const { return {all_.begin(), all_.end()}; }
    void SetEcho(bool toStandardError) { echo_ = toStandardError; }
    void SetSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }

private:
    void Keep(const std::string& line);
    void Echo(std::string_view topic, std::string_view text);

    std::deque<std::string> pending_;
    std::deque<std::string> all_;
    bool echo_ = true;
    std::function<void(std::string_view)> sink_;
};

}  // namespace quillora
