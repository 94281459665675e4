/*
 * Turns reply text into a JSON document and moves single values between that document and typed
 * fields. Reading runs from the depth check through the parse to a lookup by key, then a
 * conversion chosen by the field's type. A conversion that refuses a value returns false and
 * leaves its target untouched, which is how a field keeps its earlier value. Writing goes the
 * other way, appending to a string the caller owns. No state is kept between calls.
 */
#include "platform/json/json_record.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quillora::json_detail {

namespace {

// Shifts only A to Z, so the bytes of multi-byte UTF-8 characters pass through unchanged and the
// locale plays no part.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Succeeds only if the number fills the text once outer blanks are gone: " 12 " gives 12, while
// "12a", "+5" and blank text fail. On "12a" `out` has already become 12 when false is returned, so
// callers pass a local and copy it on success.
template <class N>
bool ParseWhole(std::string_view text, N& out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

// The pointer leads into `object` and is good only while that document lives unchanged. Members
// are kept sorted by key, so if "id" is sought and only "ID" and "Id" exist, "ID" is found first.
const Json* FindMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    if (const auto exact = object.find(key); exact != object.end()) return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (EqualsIgnoringCase(it.key(), key)) return &it.value();
    }
    return nullptr;
}

bool ReadValue(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::string:
            out = value.get_ref<const std::string&>();
            return true;
        // The lesson service sends some identifiers as numbers; text fields take their digits.
        case Json::value_t::number_integer:
            out = std::to_string(value.get<std::int64_t>());
            return true;
        // The parser stores non-negative whole numbers as unsigned, so this case keeps the digits
        // of values above the signed 64-bit range.
        case Json::value_t::number_unsigned:
            out = std::to_string(value.get<std::uint64_t>());
            return true;
        case Json::value_t::number_float:
            out = value.dump();
            return true;
        // Booleans, null, arrays and objects are not turned into text.
        default:
            return false;
    }
}

bool ReadValue(const Json& value, std::int32_t& out) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    switch (value.type()) {
        case Json::value_t::number_integer: {
            const auto n = value.get<std::int64_t>();
            if (n < low || n > high) return false;
            out = static_cast<std::int32_t>(n);
            return true;
        }
        case Json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            // Only the upper bound needs a check; 2147483648 is refused instead of wrapping to a
            // negative number.
            if (n > static_cast<std::uint64_t>(high)) return false;
            out = static_cast<std::int32_t>(n);
            return true;
        }
        case Json::value_t::number_float: {
            // The fraction is dropped toward zero before the range check: 72.9 gives 72, -0.5
            // gives 0, and 2147483647.5 still fits. The check must precede the cast, which is
            // undefined for values out of range.
            const double d = std::trunc(value.get<double>());
            if (!std::isfinite(d) || d < low || d > high) return false;
            out = static_cast<std::int32_t>(d);
            return true;
        }
        case Json::value_t::string: {
            std::int32_t n = 0;
            // Text must be a whole number: "72" is read but "72.9" is refused, unlike the JSON
            // number 72.9.
            if (!ParseWhole(value.get_ref<const std::string&>(), n)) return false;
            out = n;
            return true;
        }
        default:
            return false;
    }
}

bool ReadValue(const Json& value, bool& out) {
    // No conversion here: 1, 0 and "true" are refused.
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

bool ReadValue(const Json& value, float& out) {
    if (value.is_number()) {
        const double d = value.get<double>();
        // Beyond the float's range the conversion is undefined; such a number reads as infinite,
        // which every user of a score tells apart from a real one.
        constexpr double largest = std::numeric_limits<float>::max();
        if (d > largest || d < -largest) {
            out = d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        } else {
            out = static_cast<float>(d);
        }
        return true;
    }
    if (value.is_string()) {
        float f = 0;
        if (!ParseWhole(value.get_ref<const std::string&>(), f)) return false;
        out = f;
        return true;
    }
    return false;
}

void WriteString(std::string& out, std::string_view text) {
    // The library's escaper, told to replace bytes that are not UTF-8 instead of throwing:
    // a sentence with a broken byte still makes a valid body.
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void WriteFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        // JSON has no NaN or infinity; null is the one value every reader accepts.
        out += "null";
        return;
    }
    // Shortest text that reads back as the same 32-bit float: 0.1f is "0.1", not the
    // widened double's 0.10000000149011612.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc{}) {
        out += "null";
        return;
    }
    // to_chars writes no terminating zero, so the length comes from `end`. 90 arrives as "90" and
    // gains ".0" below; "1e+20" has an exponent and stays as it is.
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    // A whole number keeps a decimal point (90.0) so readers see a float, not an integer.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void WriteInt(std::string& out, std::int32_t value) { out += std::to_string(value); }

// Counts brackets without checking that they match, leaving malformed text to the parser. With
// `maxDepth` 2, "[[1]]" passes and "[[[" stops at the third bracket.
bool NestedWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the next character keeps an escaped quote from ending the string, so
            // brackets after it still count as text.
            if (c == '\\') {
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<Json> ParseObject(std::string_view text, std::string* error) {
    if (!NestedWithin(text, MaxJsonDepth)) {
        if (error != nullptr) *error = "reply nests deeper than " + std::to_string(MaxJsonDepth) + " levels";
        return std::nullopt;
    }
    // The last argument turns exceptions off: bad input yields a discarded value, tested next so
    // that it gets its own message.
    Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        if (error != nullptr) *error = "reply is not valid JSON";
        return std::nullopt;
    }
    if (!document.is_object()) {
        if (error != nullptr) *error = "reply is not a JSON object";
        return std::nullopt;
    }
    return document;
}

}  // namespace quillora::json_detail
