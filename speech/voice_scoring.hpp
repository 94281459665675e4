#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillora {

// The scoring request's address: the scoring base address, "ERS?stext=" and the escaped text.
std::string ScoringAddress(std::string_view base, std::string_view sentence);

// A local file as a "file:///" address (each path segment percent-encoded).
std::string FileAddress(const std::filesystem::path& path);

// Which of the four result pictures a score picks: 0 below 60, 1 below 70, 2 below 80, 3 from
// 80; -1 for a score that is not a number (the picture then stays as it is).
int ScoreBand(float score);

}  // namespace quillora
