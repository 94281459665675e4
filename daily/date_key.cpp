/*
 * Converts days between the float triple, the integer day and the single key, and writes numbers
 * and triples as text. Input that cannot be converted gives 0 instead of an error, so callers must
 * treat 0 as "no value". Nothing here checks that a month or day exists in the calendar.
 */
#include "daily/date_key.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/engine.hpp"

namespace quillora {

std::int32_t TruncateToInt(float value) {
    // Written as a negated "less than" because comparisons with NaN are false, so NaN lands here
    // too; the cast below would be undefined for such values.
    if (!(std::fabs(value) < 2147483520.0f)) return 0;  // the largest float below 2^31
    return static_cast<std::int32_t>(value);
}

CalendarDay DayOf(DateTriple triple) {
    return {TruncateToInt(triple.x), TruncateToInt(triple.y), TruncateToInt(triple.z)};
}

DateTriple TripleOf(std::int32_t year, std::int32_t month, std::int32_t day) {
    return {static_cast<float>(year), static_cast<float>(month), static_cast<float>(day)};
}

std::int32_t DateKey(std::int32_t year, std::int32_t month, std::int32_t day) {
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    if (n <= 0 || n >= static_cast<int>(sizeof text)) return 0;
    std::int32_t key = 0;
    const auto [end, error] = std::from_chars(text, text + n, key);
    // The whole text must be consumed: 2018, 5, -1 prints as "201805-1", parsing stops at the
    // minus, and the key is 0 rather than 201805.
    if (error != std::errc{} || end != text + n) return 0;
    return key;
}

CalendarDay LocalToday(Engine& engine) {
    auto part = [&engine](const char* format) {
        const std::string text = engine.FormatLocalTime(format);
        std::int32_t value = 0;
        // The error result is ignored, since text that does not start with a number leaves value
        // at 0.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    return {part("yyyy"), part("MM"), part("dd")};
}

std::string GeneralNumber(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[48];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    std::string out = text;
    // Negative zero, and only that, prints as "-0".
    if (out == "-0") out = "0";
    return out;
}

std::string TripleText(DateTriple triple) {
    // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in `"(" + …` that cannot
    // happen (its bug 105329), and -Werror would stop the release build.
    std::string text = "(";
    text += GeneralNumber(triple.x);
    text += ", ";
    text += GeneralNumber(triple.y);
    text += ", ";
    text += GeneralNumber(triple.z);
    text += ")";
    return text;
}

}  // namespace quillora
