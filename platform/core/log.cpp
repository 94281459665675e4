#include "platform/core/log.hpp"

#include <cstdio>

namespace quillora {

void Log::Write(std::string_view line) {
    pending_.emplace_back(line);
    all_.emplace_back(line);
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    if (sink_) sink_(line);
}

std::vector<std::string> Log::TakeLines() {
    std::vector<std::string> out;
    out.swap(pending_);
    return out;
}

}  // namespace quillora
