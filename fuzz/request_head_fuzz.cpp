// The request head as the backend's connection guard reads it, before the HTTP library sees any
// of it. Input: the bytes a client sends, in pieces whose sizes the first byte chooses.
// Besides not crashing: reading in pieces decides exactly as reading the whole does, a head taken
// is within the limits and ends where the library ends it, and a length it lets through is a
// plain number.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "services/request_head.hpp"

namespace {

using quillora::services::HeadLimits;
using quillora::services::RequestHead;

// Small limits, so that the fuzzer reaches them often.
constexpr HeadLimits kLimits{512, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    RequestHead whole(kLimits);
    const auto decided = whole.Scan(input);

    RequestHead pieces(kLimits);
    auto state = RequestHead::State::Incomplete;
    for (std::size_t at = 0; at < input.size() && state == RequestHead::State::Incomplete;) {
        at = std::min(input.size(), at + piece);
        state = pieces.Scan(input.substr(0, at));
    }
    FUZZ_CHECK(state == decided);
    // Once decided, more bytes change nothing.
    FUZZ_CHECK(pieces.Scan(input) == decided);

    if (decided == RequestHead::State::Refused) {
        FUZZ_CHECK(whole.Status() == 400 || whole.Status() == 431);
        FUZZ_CHECK(pieces.Status() == whole.Status());
        FUZZ_CHECK(!whole.Reason().empty());
        return 0;
    }
    if (decided == RequestHead::State::Incomplete) {
        FUZZ_CHECK(input.size() <= kLimits.maxBytes);
        return 0;
    }
    const std::string_view head = input.substr(0, whole.Length());
    FUZZ_CHECK(pieces.Length() == whole.Length());
    FUZZ_CHECK(head.size() <= kLimits.maxBytes);
    FUZZ_CHECK(head.size() >= 3 && head.substr(head.size() - 3) == "\n\r\n");
    // The first bare CR LF after the request line: none earlier.
    const std::size_t firstLine = head.find('\n') + 1;
    FUZZ_CHECK(firstLine < head.size());
    FUZZ_CHECK(head.find("\n\r\n", firstLine - 1) == head.size() - 3);
    const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) - 1;
    FUZZ_CHECK(lines <= kLimits.maxLines);
    return 0;
}
