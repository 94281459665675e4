/*
 * Builds the escaped text in one pass, byte by byte, so a multi-byte character becomes several
 * escapes: "a b&é" gives "a+b%26%c3%a9". An existing "%" is escaped again, so pass raw text only
 * once.
 */
#include "platform/http/url_escape.hpp"

namespace quillora {

std::string EscapeUrl(std::string_view text) {
    static constexpr std::string_view reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += '+';
        } else if (u < 0x20 || u > 0x7e || reserved.find(c) != std::string_view::npos) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace quillora
