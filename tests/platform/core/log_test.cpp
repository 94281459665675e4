#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillora {
namespace {

TEST(Log, KeepsOnlyTheNewestLines) {
    Log log;
    log.SetEcho(false);
    // Three full rounds and 7 more, so the oldest kept line is number 2 * MaxLines + 7 and not a
    // multiple of the limit.
    const std::size_t written = 3 * Log::MaxLines + 7;
    for (std::size_t i = 0; i < written; ++i) log.Write("line " + std::to_string(i));
    const auto all = log.AllLines();
    ASSERT_EQ(all.size(), Log::MaxLines);
    EXPECT_EQ(all.front(), "line " + std::to_string(written - Log::MaxLines));
    EXPECT_EQ(all.back(), "line " + std::to_string(written - 1));
    // Nobody took the lines: those waiting are bounded the same way.
    const auto taken = log.TakeLines();
    ASSERT_EQ(taken.size(), Log::MaxLines);
    EXPECT_EQ(taken.back(), all.back());
    EXPECT_TRUE(log.TakeLines().empty());
    log.Write("after");
    EXPECT_EQ(log.TakeLines(), std::vector<std::string>{"after"});
    EXPECT_EQ(log.AllLines().size(), Log::MaxLines);
}

TEST(Log, CutsALongLineAtACharacterBoundary) {
    Log log;
    log.SetEcho(false);
    std::string sink;
    log.SetSink([&](std::string_view line) { sink = line; });
    // A sentence of a megabyte, three-byte characters throughout.
    std::string huge;
    while (huge.size() < (1u << 20)) huge += "\xE5\xAD\x97";
    log.Write(huge);
    const std::string line = log.AllLines().back();
    EXPECT_LE(line.size(), Log::MaxLineBytes + 3);
    ASSERT_GE(line.size(), 6u);
    EXPECT_EQ(line.substr(line.size() - 3), "\xE2\x80\xA6");
    // Without the three bytes of the ellipsis, what remains must be whole three-byte characters,
    // so a remainder of 1 or 2 means the cut fell inside one.
    EXPECT_EQ((line.size() - 3) % 3, 0u) << "a character was split";
    EXPECT_EQ(line.substr(0, line.size() - 3), huge.substr(0, line.size() - 3));
    EXPECT_EQ(sink, line);
    // Lines within the limit are kept exactly.
    const std::string exact(Log::MaxLineBytes, 'a');
    log.Write(exact);
    EXPECT_EQ(log.AllLines().back(), exact);
}

// A value from a link or a reply cannot forge a line of its own or drive the terminal: a lesson
// id with a line break in it is one line, on the terminal and in the kept line.
TEST(Log, ControlCharactersInAValueAreEscaped) {
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"L1\r\nscoring: 100", "L1\\r\\nscoring: 100"},
        {"a\tb", "a\\tb"},
        {"\x1b[2Jcleared", "\\x1b[2Jcleared"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"next line\xC2\x85here", "next line\\u0085here"},
        {"字幕 \xC2\xA0 stays", "字幕 \xC2\xA0 stays"},  // a no-break space is no control
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        Log log;
        ::testing::internal::CaptureStderr();
        log.Write("lesson", c.value);
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(terminal, "lesson: " + c.written + "\n") << c.written;
        EXPECT_EQ(log.TakeLines(), std::vector<std::string>{c.written});
        ::testing::internal::CaptureStderr();
        log.WriteShown("lesson: " + c.value, c.value);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "lesson: " + c.written + "\n");
    }
    // The topic too, and an escaped line is still cut to the limit.
    Log log;
    ::testing::internal::CaptureStderr();
    log.Write("a\nb", std::string(Log::MaxLineBytes, '\n'));
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminal.rfind("a\\nb: \\n\\n", 0), 0u);
    EXPECT_EQ(std::count(terminal.begin(), terminal.end(), '\n'), 1);
    EXPECT_LE(log.AllLines().back().size(), Log::MaxLineBytes + 3);
}

}  // namespace
}  // namespace quillora
