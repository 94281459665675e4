#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::scorer {

// How a reader says a number, as lower-case dictionary words. American style, without "and":
// 105 is "one hundred five", 2,021 is "two thousand twenty one".
std::vector<std::string> SpellCardinal(std::uint64_t value);

// A four-digit year as it is read: 1990 "nineteen ninety", 1905 "nineteen oh five",
// 1900 "nineteen hundred", 2005 "two thousand five", 2024 "twenty twenty four".
std::vector<std::string> SpellYear(std::uint64_t value);

// Turns the last word into its ordinal ("twenty one" -> "twenty first").
void MakeOrdinal(std::vector<std::string>& words);

// Turns the last word into its plural ("nineteen ninety" -> "nineteen nineties").
void MakePlural(std::vector<std::string>& words);

// Reads the digits one by one ("007" -> "zero zero seven").
std::vector<std::string> SpellDigits(std::string_view digits);

// Whether a run of digits reads as a year rather than as an amount.
bool LooksLikeYear(std::string_view digits);

}  // namespace quillora::scorer
