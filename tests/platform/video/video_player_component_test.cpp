/*
 * Drives a VideoPlayerComponent through engine frames and compares what it reports with what
 * reached its back end. Screen supplies the factory that makes the back end, a FakeVideoPlayer,
 * and remembers each one made. Time passes only through t.Step, so states and positions follow
 * from the number of frames run.
 */
#include "platform/video/video_player_component.hpp"

#include <gtest/gtest.h>

#include "platform/core/engine.hpp"
#include "platform/video/fake_video_player.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// A video element with its component, on an engine whose back ends are fakes the test can see.
struct Screen {
    Screen() : t(Services()) {
        component = &t->Root().AddChild("VideoScreen").AddComponent<VideoPlayerComponent>();
        t.Step();
    }
    EngineServices Services() {
        EngineServices s;
        // The raw pointer is noted before the move, because the unique_ptr hands ownership to the
        // caller; `made` only borrows, and its entries are good as long as that owner keeps the
        // player.
        s.newVideoPlayer = [this] {
            auto player = std::make_unique<FakeVideoPlayer>();
            made.push_back(player.get());
            return std::unique_ptr<VideoPlayer>(std::move(player));
        };
        return s;
    }
    // Backend() is called first so that a player created on first use is already in `made`. With
    // no player there, at(0) throws instead of reading past an empty vector.
    FakeVideoPlayer& Fake() {
        component->Backend();
        return *made.at(0);
    }
    std::vector<std::string> Log() { return t->Log().AllLines(); }

    std::vector<FakeVideoPlayer*> made;
    TestEngine t;
    VideoPlayerComponent* component = nullptr;
};

class RefusedAddressTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedAddressTest, NeverReachesTheBackEndAndChangesNothing) {
    Screen s;
    ASSERT_TRUE(s.component->Load("http://127.0.0.1/video/lesson.mp4"));
    s.component->Play();
    s.t.Step(5);
    ASSERT_EQ(s.component->State(), VideoState::Playing);
    // No frame runs between this reading and the comparison below, so the position has to match
    // exactly, without a tolerance.
    const int position = s.component->PositionMilliseconds();

    EXPECT_FALSE(s.component->Load(GetParam()));
    s.component->Play();  // what the lesson's player does right after a load
    EXPECT_EQ(s.Fake().loads.size(), 1u);
    EXPECT_EQ(s.component->State(), VideoState::Playing);
    EXPECT_EQ(s.component->PositionMilliseconds(), position);
    const auto log = s.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("not loaded (only http:// and https:// addresses are played)"),
              std::string::npos)
        << log.back();
}

INSTANTIATE_TEST_SUITE_P(Video, RefusedAddressTest,
                         ::testing::Values("file:///etc/passwd", "av://lavfi:testsrc", "memory://x",
                                           "edl://a.mp4,0,1", "lesson.mp4", "../videos/lesson.mp4"),
                         [](const auto& info) {
                             const std::string url = info.param;
                             const auto colon = url.find(':');
                             return colon == std::string::npos ? "Relative" + std::to_string(info.index)
                                                               : "Scheme_" + url.substr(0, colon);
                         });

TEST(VideoPlayerComponent, WithoutABackEndNothingPlaysAndNothingBreaks) {
    TestEngine t;
    auto& component = t->Root().AddChild("VideoScreen").AddComponent<VideoPlayerComponent>();
    t.Step();
    // True here means that the address was accepted, not that anything will play: the state stays
    // Idle and both times stay 0.
    EXPECT_TRUE(component.Load("https://example.com/v.mp4"));
    component.Play();
    component.Seek(1000);
    t.Step(3);
    EXPECT_EQ(component.State(), VideoState::Idle);
    EXPECT_EQ(component.DurationMilliseconds(), 0);
    EXPECT_EQ(component.PositionMilliseconds(), 0);
}

TEST(VideoPlayerComponent, TheBackEndMovesOnceAFrameWhoeverAsksFirst) {
    Screen s;
    s.component->Load("https://example.com/v.mp4");
    s.component->Play();
    s.t.Step(3);  // ready after two frames, then one frame of play
    ASSERT_EQ(s.component->State(), VideoState::Playing);
    const int before = s.component->PositionMilliseconds();
    // Asking again within the frame does not move the video on.
    EXPECT_EQ(s.component->PositionMilliseconds(), before);
    s.t.Step(30);
    // Thirty frames make one second. The tolerance of 40 ms is a little over one frame of about 33
    // ms.
    EXPECT_NEAR(s.component->PositionMilliseconds() - before, 1000, 40);
}

}  // namespace
}  // namespace quillora
