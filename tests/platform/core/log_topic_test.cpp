// A line's topic is for the terminal; the kept line, which the control channel answers and the
// tests read, is the line alone.
#include <gtest/gtest.h>

#include "platform/core/log.hpp"

namespace quillora {
namespace {

TEST(LogTopic, TheTerminalSaysWhatALineIsTheKeptLineStaysAsWritten) {
    Log log;
    ::testing::internal::CaptureStderr();
    log.Write("lesson", "L101");
    log.Write("scoring", "waiting");
    log.Write("a line of its own");
    log.Write("", "no topic");
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(terminal, "lesson: L101\nscoring: waiting\na line of its own\nno topic\n");
    EXPECT_EQ(log.TakeLines(),
              (std::vector<std::string>{"L101", "waiting", "a line of its own", "no topic"}));

    // In words of its own: the value with its unit, a word of the line's that says little.
    ::testing::internal::CaptureStderr();
    log.WriteShown("recording: 9.33 s", "9.33");
    log.WriteShown("calendar: out of range", "outDate");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "recording: 9.33 s\ncalendar: out of range\n");
    EXPECT_EQ(log.TakeLines(), (std::vector<std::string>{"9.33", "outDate"}));

    log.SetEcho(false);
    ::testing::internal::CaptureStderr();
    log.Write("recording", "9.33");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.TakeLines(), (std::vector<std::string>{"9.33"}));
}

}  // namespace
}  // namespace quillora
