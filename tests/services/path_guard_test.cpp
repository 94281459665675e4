#include "services/path_guard.hpp"

#include <gtest/gtest.h>

namespace quillora::services {
namespace {

struct PathCase {
    const char* raw;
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
        PathCase{"/media/lessons/M101/all.mp3", "/media/lessons/M101/all.mp3", true},
        PathCase{"/", "/", true},
        PathCase{"/dailysentence/2018/05/01.json", "/dailysentence/2018/05/01.json", true},
        PathCase{"/media/lessons/", "/media/lessons/", true}, PathCase{"/media/a%20b", "/media/a b", true},
        PathCase{"/media/../etc", "/media/../etc", false}, PathCase{"/media/..", "/media/..", false},
        PathCase{"/media/./x", "/media/./x", false}, PathCase{"/media/%2e%2e/etc", "/media/../etc", false},
        PathCase{"/media/%2E./etc", "/media/../etc", false}, PathCase{"/media/a%2fb", "/media/a/b", false},
        PathCase{"/media/a%5Cb", "/media/a\\b", false}, PathCase{"/media/a\\b", "/media/a\\b", false},
        PathCase{"/media//etc", "/media//etc", false}, PathCase{"//etc/passwd", "//etc/passwd", false},
        PathCase{"etc/passwd", "etc/passwd", false}, PathCase{"", "", false},
        PathCase{"/media/%252e", "/media/%2e", false}, PathCase{"/media/a%00b", "/media/a", false},
        PathCase{"/media/a%0ab", "/media/a\nb", false}, PathCase{"/media/...", "/media/...", true},
        PathCase{"/media/a..b.mp3", "/media/a..b.mp3", true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace quillora::services
