#include "platform/core/url_text.hpp"

namespace quillora {
namespace {

void AppendHex(std::string& out, unsigned char c, const char* digits) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 0x0f];
}

}  // namespace

std::string EncodePathSegment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        // "." and ".." alone would still walk the path; they are encoded too.
        if (plain && !(c == '.' && (text == "." || text == ".."))) {
            out += ch;
        } else {
            AppendHex(out, c, "0123456789ABCDEF");
        }
    }
    return out;
}

std::string EscapeQueryText(std::string_view text) {
    static constexpr std::string_view reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (c < 0x20 || c > 0x7e || reserved.find(ch) != std::string_view::npos) {
            AppendHex(out, c, "0123456789abcdef");
        } else {
            out += ch;
        }
    }
    return out;
}

std::string FileAddress(const std::filesystem::path& path) {
    std::string out = "file://";
    for (const auto& part : path) {
        const std::string s = part.string();
        if (s == "/" || s.empty()) continue;
        // Appended piece by piece: GCC 12 at -O3 sees an overlapping copy in `"/" + …` that
        // cannot happen (its bug 105329), and -Werror would stop the release build.
        out += '/';
        out += EncodePathSegment(s);
    }
    return out;
}

}  // namespace quillora
