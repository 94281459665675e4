#pragma once

// Cutting a reply to what the app shows of it: texts at a character boundary, lists to their
// first entries, and one log line per kind of text (a reply of ten thousand long texts says so
// once, with the first one's size).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/text/utf8.hpp"

namespace quillora {

// Counts what it cut, and remembers the first, for one log line per kind of text.
struct TextCutter {
    const char* reply;  // "lesson reply", "day file": what the log line begins with
    const char* what;
    std::size_t maxBytes;
    const char* of = "sentence";  // what a number names
    int cut = 0;
    std::size_t firstSize = 0;
    std::optional<std::int32_t> firstNo = std::nullopt;

    void operator()(std::optional<std::string>& text, std::optional<std::int32_t> no = std::nullopt) {
        if (!text || text->size() <= maxBytes) return;
        if (cut++ == 0) {
            firstSize = text->size();
            firstNo = no;
        }
        text->resize(Utf8Prefix(*text, maxBytes));
        text->shrink_to_fit();
    }
    template <class I18N>
    void operator()(std::optional<std::vector<I18N>>& texts, std::optional<std::int32_t> no = std::nullopt) {
        if (!texts) return;
        for (I18N& t : *texts) (*this)(t.value, no);
    }
    void Report(Log& log) const {
        if (cut == 0) return;
        log.Write(std::string(reply) + " cut: " + std::to_string(cut) + " " + what + " longer than " +
                  std::to_string(maxBytes) + " bytes (the first" +
                  (firstNo ? ", of " + std::string(of) + " " + std::to_string(*firstNo) : std::string()) +
                  ", had " + std::to_string(firstSize) + ")");
    }
};

// Keeps the first `max` entries of a list; one log line when it cut.
template <class T>
void CutList(std::optional<std::vector<T>>& list, std::size_t max, const char* reply, const char* what,
             Log& log) {
    if (!list || list->size() <= max) return;
    log.Write(std::string(reply) + " cut: kept the first " + std::to_string(max) + " of " +
              std::to_string(list->size()) + " " + what);
    list->resize(max);
    list->shrink_to_fit();
}

}  // namespace quillora
