/*
 * Checks which request paths IsSafeRequestPath accepts, given both the path as sent and its
 * percent-decoded form. Each table row becomes one named test that passes the pair in and compares
 * the verdict. Both forms matter: /media/a%2fb decodes to the ordinary-looking /media/a/b, so only
 * the raw text tells it apart, while %2e%2e shows its parent step once decoded.
 */
#include "services/path_guard.hpp"

#include <gtest/gtest.h>

namespace quillora::services {
namespace {

struct PathCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and use only
    // characters GoogleTest accepts there.
    const char* name;
    const char* raw;
    // Written out by hand, so no decoder takes part. A C string ends at its first NUL, so the %00
    // row holds just /media/a.
    const char* decoded;
    bool safe;
};

class PathGuardTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathGuardTest, Decides) {
    EXPECT_EQ(IsSafeRequestPath(GetParam().raw, GetParam().decoded), GetParam().safe) << GetParam().raw;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathGuardTest,
    ::testing::Values(
        PathCase{"LessonAudio", "/media/lessons/M101/all.mp3", "/media/lessons/M101/all.mp3", true},
        PathCase{"Root", "/", "/", true},
        PathCase{"DayFile", "/dailysentence/2018/05/01.json", "/dailysentence/2018/05/01.json", true},
        PathCase{"Folder", "/media/lessons/", "/media/lessons/", true},
        PathCase{"EncodedBlank", "/media/a%20b", "/media/a b", true},
        PathCase{"ParentStep", "/media/../etc", "/media/../etc", false},
        PathCase{"TrailingParent", "/media/..", "/media/..", false},
        PathCase{"DotStep", "/media/./x", "/media/./x", false},
        PathCase{"EncodedParent", "/media/%2e%2e/etc", "/media/../etc", false},
        PathCase{"MixedCaseEncodedParent", "/media/%2E./etc", "/media/../etc", false},
        PathCase{"EncodedSlash", "/media/a%2fb", "/media/a/b", false},
        PathCase{"EncodedBackslash", "/media/a%5Cb", "/media/a\\b", false},
        PathCase{"Backslash", "/media/a\\b", "/media/a\\b", false},
        PathCase{"DoubledSlash", "/media//etc", "/media//etc", false},
        PathCase{"LeadingDoubledSlash", "//etc/passwd", "//etc/passwd", false},
        PathCase{"Relative", "etc/passwd", "etc/passwd", false}, PathCase{"Empty", "", "", false},
        PathCase{"DoubleEncoded", "/media/%252e", "/media/%2e", false},
        PathCase{"EncodedNul", "/media/a%00b", "/media/a", false},
        PathCase{"EncodedLineFeed", "/media/a%0ab", "/media/a\nb", false},
        PathCase{"ThreeDots", "/media/...", "/media/...", true},
        PathCase{"DotsInAName", "/media/a..b.mp3", "/media/a..b.mp3", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillora::services
