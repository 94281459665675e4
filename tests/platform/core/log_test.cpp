/*
 * Checks how the log bounds what it keeps, both in number of lines and in bytes per line. A
 * written line goes to two stores, one read by AllLines and one emptied by TakeLines, and both are
 * held to the same count.
 */
#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace quillora
