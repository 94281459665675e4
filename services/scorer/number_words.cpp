/*
 * Turns numbers into the words a reader says, built from two tables and two helpers for values
 * below a hundred and below a thousand. SpellCardinal peels off the scales from trillion down,
 * while SpellYear reads two pairs of digits. MakeOrdinal and MakePlural change the last word of
 * such a list in place, so they are applied after the spelling.
 */
#include "services/scorer/number_words.hpp"

#include <array>

namespace quillora::scorer {
namespace {

constexpr std::array<std::string_view, 20> Small = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; 0 and 1 are blank because values below 20 come from Small.
constexpr std::array<std::string_view, 10> Tens = {"",      "",      "twenty",  "thirty", "forty",
                                                   "fifty", "sixty", "seventy", "eighty", "ninety"};

struct Scale {
    std::uint64_t size;
    std::string_view name;
};
// Must stay largest first: SpellCardinal divides by each in turn and carries on with the
// remainder.
constexpr std::array<Scale, 4> Scales = {{{1'000'000'000'000ULL, "trillion"},
                                          {1'000'000'000ULL, "billion"},
                                          {1'000'000ULL, "million"},
                                          {1'000ULL, "thousand"}}};

void AppendBelowHundred(std::vector<std::string>& out, unsigned value) {
    if (value < 20) {
        out.emplace_back(Small[value]);
        return;
    }
    out.emplace_back(Tens[value / 10]);
    if (value % 10 != 0) out.emplace_back(Small[value % 10]);
}

// Expects 1 to 999. A round hundred returns early, or 300 would end in "zero".
void AppendBelowThousand(std::vector<std::string>& out, unsigned value) {
    if (value >= 100) {
        out.emplace_back(Small[value / 100]);
        out.emplace_back("hundred");
        value %= 100;
        if (value == 0) return;
    }
    AppendBelowHundred(out, value);
}

}  // namespace

std::vector<std::string> SpellCardinal(std::uint64_t value) {
    std::vector<std::string> out;
    if (value == 0) {
        out.emplace_back("zero");
        return out;
    }
    // From 10^15 the count of trillions would reach 1000, more than AppendBelowThousand can look
    // up, so such numbers are read digit by digit.
    if (value >= 1000 * Scales.front().size) return SpellDigits(std::to_string(value));
    // 1,002,003 gives "one million", the remaining 2,003 gives "two thousand", and the 3 left over
    // is added after the loop.
    for (const Scale& scale : Scales) {
        if (value >= scale.size) {
            AppendBelowThousand(out, unsigned(value / scale.size));
            out.emplace_back(scale.name);
            value %= scale.size;
        }
    }
    if (value > 0) AppendBelowThousand(out, unsigned(value));
    return out;
}

std::vector<std::string> SpellYear(std::uint64_t value) {
    // 2000 to 2009 read as plain numbers; from 2010 the pairs return, as in "twenty ten".
    if (value < 1000 || value > 9999 || (value >= 2000 && value < 2010)) return SpellCardinal(value);
    const auto high = unsigned(value / 100);
    const auto low = unsigned(value % 100);
    std::vector<std::string> out;
    AppendBelowHundred(out, high);
    if (low == 0) {
        out.emplace_back("hundred");
    } else {
        if (low < 10) out.emplace_back("oh");
        AppendBelowHundred(out, low);
    }
    return out;
}

// Irregular words are matched whole; the others follow their ending, so "twenty" gives "twentieth"
// and "six" gives "sixth".
void MakeOrdinal(std::vector<std::string>& words) {
    if (words.empty()) return;
    std::string& last = words.back();
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> Irregular = {
        {{"one", "first"},
         {"two", "second"},
         {"three", "third"},
         {"five", "fifth"},
         {"eight", "eighth"},
         {"nine", "ninth"}}};
    for (const auto& [cardinal, ordinal] : Irregular) {
        if (last == cardinal) {
            last = ordinal;
            return;
        }
    }
    if (last == "twelve") {
        last = "twelfth";
    } else if (last.ends_with('y')) {
        last.replace(last.size() - 1, 1, "ieth");
    } else {
        last += "th";
    }
}

void MakePlural(std::vector<std::string>& words) {
    if (words.empty()) return;
    std::string& last = words.back();
    if (last.ends_with('y')) {
        last.replace(last.size() - 1, 1, "ies");
    } else if (last.ends_with('x')) {
        last += "es";
    } else {
        last += "s";
    }
}

// Anything but 0 to 9 is skipped, so "1,234" reads like "1234".
std::vector<std::string> SpellDigits(std::string_view digits) {
    std::vector<std::string> out;
    for (const char c : digits)
        if (c >= '0' && c <= '9') out.emplace_back(Small[unsigned(c - '0')]);
    return out;
}

// Four digits from 1100 to 2099 count as a year; 1066 does not. Callers must pass digits only, as
// std::stoi throws on text without a leading number.
bool LooksLikeYear(std::string_view digits) {
    if (digits.size() != 4 || digits[0] == '0') return false;
    const int value = std::stoi(std::string(digits));
    return (value >= 1100 && value <= 1999) || (value >= 2000 && value <= 2099);
}

}  // namespace quillora::scorer
