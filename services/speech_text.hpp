#pragma once
// The synthesiser reads plain ASCII English: typographic quotes, dashes and accented Latin
// letters (café, naïve) are folded onto their ASCII look-alikes before synthesis, and
// anything else outside ASCII becomes a blank so it is skipped rather than spelt out.
#include <string>
#include <string_view>

namespace quillora::services {

std::string SpeechText(std::string_view utf8);

}  // namespace quillora::services
