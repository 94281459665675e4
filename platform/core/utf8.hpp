#pragma once

#include <cstddef>

namespace quillora {

// The length of the UTF-8 sequence a lead byte starts; a byte that cannot start one counts as
// one byte of its own, so broken text from the network never stops a walk through it.
constexpr std::size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

}  // namespace quillora
