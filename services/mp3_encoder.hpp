#pragma once
// MP3 encoding of synthesised speech with libmp3lame: mono, constant bit rate, with the
// encoder's info frame first so decoders (the app's libmpg123) know the exact length.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillora::services {

std::optional<std::vector<std::uint8_t>> EncodeMp3(std::span<const std::int16_t> samples, int sampleRate,
                                                   std::string* error);

}  // namespace quillora::services
