#pragma once

// MPEG audio (the sentence and lesson recordings) decoded whole into a clip, from bytes in
// memory. Bytes that are not MPEG audio are a failed decode, never a crash.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/audio_clip.hpp"

namespace quillora {

// Null on failure, with `error` (if given) saying why.
std::shared_ptr<AudioClip> DecodeMp3(std::span<const std::uint8_t> bytes, std::string name,
                                     std::string* error = nullptr);

}  // namespace quillora
