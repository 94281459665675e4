#include "services/json_text.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace quillora::services {

void AppendJsonString(std::string& out, std::string_view text) {
    // Plain printable ASCII (nearly every record's text) is copied as it is; anything else goes
    // through nlohmann, whose escaping and replacement of broken UTF-8 the reply keeps.
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out.append(text);
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendJsonNumber(std::string& out, double value) {
    // nlohmann writes the shortest text that reads back exactly, with ".0" on a whole number, and
    // switches to an exponent outside 1e-4 .. 1e15: std::to_chars agrees inside that range.
    const double magnitude = std::fabs(value);
    if (!std::isfinite(value) || (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e15))) {
        out += nlohmann::json(value).dump();
        return;
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    out.append(digits);
    if (digits.find('.') == std::string_view::npos) out += ".0";
}

void AppendJsonInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace quillora::services
