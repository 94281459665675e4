/*
 * Puts a table of addresses through IsPlayableVideoAddress and checks two results for each row:
 * the verdict, and that the reason string is filled exactly when the verdict is a refusal. A
 * separate test brackets the length limit. The function is called directly, so no engine or player
 * is involved.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/video/video_player.hpp"

namespace quillora {
namespace {

struct AddressCase {
    const char* name;
    const char* url;
    bool playable;
};

class VideoAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(VideoAddressTest, OnlyNetworkAddressesWithAHostReachThePlayer) {
    std::string why;
    EXPECT_EQ(IsPlayableVideoAddress(GetParam().url, &why), GetParam().playable) << GetParam().url;
    // A refusal always says why.
    EXPECT_EQ(why.empty(), GetParam().playable);
}

// LineBreak begins as a valid http address with a host, so a check of the scheme and host alone
// would let it through; the newline has to be caught separately.
INSTANTIATE_TEST_SUITE_P(
    Video, VideoAddressTest,
    ::testing::Values(AddressCase{"Http", "http://127.0.0.1:8780/media/video/sample.mp4", true},
                      AddressCase{"HttpsWithQuery", "https://cdn.example.com/v/lesson.mp4?sig=a%20b", true},
                      AddressCase{"HostOnly", "https://example.com", true},
                      AddressCase{"LocalFile", "file:///etc/passwd", false},
                      AddressCase{"LibraryStreamOfGeneratedMedia", "av://lavfi:testsrc", false},
                      AddressCase{"LibraryMemoryStream", "memory://not a video", false},
                      AddressCase{"EditList", "edl://%10%/etc/passwd,0,1", false},
                      AddressCase{"DownloaderHook", "ytdl://example.com/v", false},
                      AddressCase{"RelativePath", "videos/lesson.mp4", false},
                      AddressCase{"AbsolutePath", "/srv/videos/lesson.mp4", false},
                      AddressCase{"SchemeWithoutSlashes", "http:lesson.mp4", false},
                      AddressCase{"NoHost", "http:///etc/passwd", false},
                      AddressCase{"SchemeOnly", "https://", false},
                      AddressCase{"LineBreak", "http://example.com/a.mp4\nfile:///etc/passwd", false},
                      AddressCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoAddress, AnOverlongAddressIsRefused) {
    EXPECT_TRUE(IsPlayableVideoAddress("http://h/" + std::string(4000, 'a')));
    EXPECT_FALSE(IsPlayableVideoAddress("http://h/" + std::string(5000, 'a')));
}

}  // namespace
}  // namespace quillora
