// The address and path builders: identifiers and sentences from outside go into addresses, and
// addresses from replies go to the HTTP layer.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/curl_http.hpp"
#include "platform/http/http.hpp"
#include "speech/voice_scoring.hpp"

namespace {

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The path as a file system sees it: "a//b/./" is "a/b".
std::string Normal(const std::filesystem::path& path) {
    std::string s = path.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillora;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // One path segment, whatever the text: nothing but unreserved bytes and escapes, and the
    // escapes undo to the text.
    const std::string segment = EncodePathSegment(text);
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%') {
            FUZZ_CHECK(i + 2 < segment.size());
            FUZZ_CHECK(HexDigit(segment[i + 1]) && HexDigit(segment[i + 2]));
            i += 2;
        } else {
            FUZZ_CHECK(Unreserved(segment[i]));
        }
    }
    FUZZ_CHECK(PercentDecode(segment) == text);

    // The scoring address: the sentence is one query value, no byte that could end it or start
    // another, followed by the detail flag alone.
    const std::string address = ScoringAddress("http://s/api/", text);
    const std::string prefix = "http://s/api/ERS?stext=";
    const std::string flag = "&detail=phones";
    FUZZ_CHECK(address.size() >= prefix.size() + flag.size());
    FUZZ_CHECK(address.compare(address.size() - flag.size(), flag.size(), flag) == 0);
    const std::string query = address.substr(prefix.size(), address.size() - prefix.size() - flag.size());
    for (const char c : query) {
        const auto u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u > 0x20 && u < 0x7f && c != '&' && c != '#' && c != '=' && c != '?' && c != ' ');
    }

    // What goes on the wire has no blank or control byte, and nothing else is changed.
    const std::string wire = WireUrl(text);
    for (const char c : wire) {
        const auto u = static_cast<unsigned char>(c);
        FUZZ_CHECK(u > 0x20 && u < 0x7f);
    }
    FUZZ_CHECK(wire.size() >= text.size());

    // A local file's address names exactly that file.
    if (!text.empty() && text.find('\0') == std::string::npos) {
        const std::filesystem::path path = "/cache/" + text;
        const auto back = LocalFilePath(FileAddress(path));
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(Normal(*back) == Normal(path));
    }
    LocalFilePath(text);
    HeaderIsUnsafe({text, text});
    IsLoopbackHost(text);
    return 0;
}
