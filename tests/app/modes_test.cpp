/*
 * Checks how mode names are turned into enum values: practice kinds survive a round trip through
 * their text, near misses are rejected, and Story and Conversation count as runs while Single and
 * no mode do not.
 */
#include "app/modes.hpp"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(Modes, PracticeKindsAndRunModesReadTheirOwnNamesOnly) {
    for (PracticeMode m : {PracticeMode::Single, PracticeMode::Story, PracticeMode::Conversation})
        EXPECT_EQ(PracticeModeFrom(PracticeModeText(m)), m);
    // Matching is exact: a different case or a trailing blank is enough to be refused.
    for (const char* other : {"", "single", "Story ", "Dialog"})
        EXPECT_FALSE(PracticeModeFrom(other)) << other;
    EXPECT_EQ(RunModeFrom("official"), RunMode::Official);
    EXPECT_EQ(RunModeFrom("beta"), RunMode::Beta);
    for (const char* other : {"", "Beta", "staging"}) EXPECT_FALSE(RunModeFrom(other)) << other;
    EXPECT_TRUE(IsRun(PracticeMode::Story));
    EXPECT_TRUE(IsRun(PracticeMode::Conversation));
    EXPECT_FALSE(IsRun(PracticeMode::Single));
    EXPECT_FALSE(IsRun(std::nullopt));
}

}  // namespace
}  // namespace quillora
