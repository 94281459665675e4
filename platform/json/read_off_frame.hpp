#pragma once

// A reply read into its record beside the frame loop: a reply within its cap (megabytes of a
// lesson module) takes longer to parse than a frame has. The record's cuts run there too (they
// log into a log of their own, whose lines go to the engine's log once the task resumes).

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/off_frame.hpp"
#include "platform/json/json_record.hpp"

namespace quillora {

template <class R>
struct ReadReply {
    std::optional<R> record;  // none: not JSON, or not an object
    std::vector<std::string> cutLines;
};

// `cut(record, log)` after reading; it must touch nothing of the engine.
template <class R, class Cut>
Task<std::optional<R>> ReadOffFrame(Engine& engine, std::string text, Cut cut) {
    // Named, not temporaries of the co_await: this compiler destroys such temporaries twice.
    std::function<ReadReply<R>()> work = [text = std::move(text), cut] {
        ReadReply<R> read;
        R record{};
        if (!ReadJson(text, record)) return read;
        Log log;
        log.SetEcho(false);
        cut(record, log);
        read.cutLines = log.TakeLines();
        read.record = std::move(record);
        return read;
    };
    ReadReply<R> read = co_await OffFrame(engine.Worker(), std::move(work));
    for (const std::string& line : read.cutLines) engine.Log().Write(line);
    std::optional<R> record = std::move(read.record);
    co_return record;
}

}  // namespace quillora
