/*
 * Cuts each line to size, echoes it to standard error, then stores it in two bounded queues.
 * Taking lines empties only the pending queue, so the other still holds the recent history. The
 * sink, if set, is called last, when both queues already have the line.
 */
#include "platform/core/log.hpp"

#include <cstdio>

#include "platform/text/utf8.hpp"

namespace quillora {
namespace {

// At most MaxLineBytes of the line, never ending inside a UTF-8 sequence.
std::string Bounded(std::string_view line) {
    if (line.size() <= Log::MaxLineBytes) return std::string(line);
    // The ellipsis adds three bytes after the cut, so a kept line can reach 2003 bytes.
    return std::string(line.substr(0, Utf8Prefix(line, Log::MaxLineBytes))) + "\xE2\x80\xA6";
}

void KeepIn(std::deque<std::string>& lines, const std::string& line) {
    if (lines.size() == Log::MaxLines) lines.pop_front();
    lines.push_back(line);
}

}  // namespace

void Log::Keep(const std::string& line) {
    KeepIn(pending_, line);
    KeepIn(all_, line);
    if (sink_) sink_(line);
}

void Log::Echo(std::string_view topic, std::string_view text) {
    if (!echo_) return;
    if (!topic.empty()) {
        std::fwrite(topic.data(), 1, topic.size(), stderr);
        std::fputs(": ", stderr);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

void Log::Write(std::string_view text) { Write({}, text); }

void Log::Write(std::string_view topic, std::string_view text) {
    const std::string line = Bounded(text);
    Echo(topic, line);
    Keep(line);
}

void Log::WriteShown(std::string_view terminal, std::string_view text) {
    Echo({}, Bounded(terminal));
    Keep(Bounded(text));
}

std::vector<std::string> Log::TakeLines() {
    std::vector<std::string> out(pending_.begin(), pending_.end());
    pending_.clear();
    return out;
}

}  // namespace quillora
