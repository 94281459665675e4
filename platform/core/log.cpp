#include "platform/core/log.hpp"

#include <cstdio>

#include "platform/text/utf8.hpp"

namespace quillora {
namespace {

// A value from a reply or a link may hold a line break or a terminal's escape sequence: written
// raw, it would forge a line of the log or take over the terminal. Control characters (C0, DEL
// and C1) are written as escapes instead, so one line of the log is one line on the terminal.
std::string Escaped(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0x0F];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += Hex[code >> 4];
            out += Hex[code & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Escaped, then at most MaxLineBytes of the line, never ending inside a UTF-8 sequence.
std::string Bounded(std::string_view raw) {
    const std::string line = Escaped(raw);
    if (line.size() <= Log::MaxLineBytes) return line;
    return line.substr(0, Utf8Prefix(line, Log::MaxLineBytes)) + "\xE2\x80\xA6";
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
    Echo(Bounded(topic), line);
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
