/*
 * Pins the exact text EscapeQueryText produces: a blank becomes a plus, and a byte that needs
 * escaping becomes a percent sign with two lower-case hex digits. One test uses whole sentences,
 * where UTF-8 letters are escaped byte by byte, and the other goes through printable ASCII one
 * character at a time.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/core/url_text.hpp"

namespace quillora {
namespace {

TEST(EscapeQueryText, SentencesAsTheScorerReadsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"It's fine.", "It%27s+fine."},
        {"Yes, please?", "Yes%2c+please%3f"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"", ""},
        {"a\tb\nc\x7f", "a%09b%0ac%7f"},
        {"Hello-World_1.0~*()", "Hello-World_1.0~*()"},
        {"50% off & more", "50%25+off+%26+more"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", "%e4%bd%a0%e5%a5%bd"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeQueryText(text), escaped) << text;
}

TEST(EscapeQueryText, EveryReservedCharacterIsEscaped) {
    const std::string reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    // Guards the list itself, where the escaped quote and backslash make a slip easy to miss.
    ASSERT_EQ(reserved.size(), 25u);
    for (const char c : reserved) {
        const std::string escaped = EscapeQueryText(std::string(1, c));
        // Room for three characters and the terminator: '/' is 0x2f and gives "%2f".
        char expected[4];
        std::snprintf(expected, sizeof expected, "%%%02x", static_cast<unsigned char>(c));
        EXPECT_EQ(escaped, expected) << c;
    }
    // Every other printable ASCII character stands for itself (the blank aside).
    for (int c = 0x21; c <= 0x7e; ++c) {
        if (reserved.find(static_cast<char>(c)) != std::string::npos) continue;
        EXPECT_EQ(EscapeQueryText(std::string(1, static_cast<char>(c))),
                  std::string(1, static_cast<char>(c)));
    }
}

}  // namespace
}  // namespace quillora
