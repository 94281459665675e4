/*
 * Checks how the lesson's video area behaves against a fake player: loading, play and pause,
 * seeking, the end, a failed load and unloading. A test builds an Area, acts through VideoRoot,
 * VideoPlay or VideoSeek, steps the engine so that the widgets are redrawn, and then reads the
 * player's state, the widgets and the fake's counters. The button and the time line share one
 * VideoRoot, which reaches the player through scrMedia. What the fake should do, such as its
 * length or the addresses that fail, is set before SetVideoMgn starts the load.
 */
#include "playback/video_root.hpp"

#include <gtest/gtest.h>

#include "platform/core/engine.hpp"
#include "platform/video/fake_video_player.hpp"
#include "platform/video/video_player_component.hpp"
#include "tests/playback/player_parts.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

constexpr const char* ModuleVideo = "https://lessons.test/media/video/M1.mp4";

// The lesson video area as the lesson scene sets it up: told the module's video address, the video
// element with its player component (a fake back end, ready two frames after a load), the
// play/pause button and the time line (600 units wide).
struct Area {
    Area() : t(Services()) {
        Element& area = t->Root().AddChild("VideoArea");
        root = &area.AddComponent<VideoRoot>();
        root->SetModuleVideo(ModuleVideo);
        root->scrMedia = area.AddChild("VideoScreen").AddComponent<VideoPlayerComponent>();
        const testing::PlayerParts parts = testing::AddPlayerParts(area, "PlayVideoBtn", 600, 12);
        play = &area.AddComponent<VideoPlay>();
        play->videoCtrl = *root;
        play->PlayVideoBtn = *parts.button;
        play->PlayBtn = "play";
        play->PauseBtn = "pause";
        seek = &area.AddComponent<VideoSeek>();
        seek->videoCtrl = *root;
        seek->TimelineCtrl = *parts.control;
        seek->Timeline = *parts.line;
        seek->Playbar = *parts.bar;
        t.Step();
        // Tests write to fake straight after building an Area, so the player has to exist before
        // the constructor ends.
        root->scrMedia->Backend();  // the fake, for the test to set up
    }
    EngineServices Services() {
        EngineServices s;
        // The engine side owns the player; the Area keeps a borrowed pointer to it. The lambda
        // captures this, so an Area must stay where it was built and not be copied or moved.
        s.newVideoPlayer = [this] {
            auto player = std::make_unique<FakeVideoPlayer>();
            fake = player.get();
            return std::unique_ptr<VideoPlayer>(std::move(player));
        };
        return s;
    }
    // Loaded and playing.
    void Playing() {
        // Three frames take the fake past the two it needs to get ready. The ASSERT below leaves
        // just this helper when it fails, so the calling test still runs on.
        root->SetVideoMgn();
        t.Step(3);
        ASSERT_EQ(State(), VideoState::Playing);
    }
    VideoState State() { return root->scrMedia->State(); }
    std::string Picture() { return play->PlayVideoBtn->GetImage()->picture; }
    // Reads Timeline, the bar that shows the position. Tests seek by setting TimelineCtrl, which
    // is a separate bar.
    float Bar() { return seek->Timeline->GetScrollBar()->Value(); }
    float Played() { return seek->Playbar->SizeDelta().x; }

    // Stays ahead of t: members are initialised in this order, so the null is written before the
    // engine gets a factory that fills the pointer.
    FakeVideoPlayer* fake = nullptr;  // made with the area; 10 s long
    TestEngine t;
    VideoRoot* root = nullptr;
    VideoPlay* play = nullptr;
    VideoSeek* seek = nullptr;
};

TEST(LessonVideo, LoadedAtOnceAndPlayingOnceReadyWhileTapsWaitForIt) {
    Area a;
    EXPECT_FALSE(a.root->isVideoLoad);
    a.root->SetVideoMgn();
    EXPECT_TRUE(a.root->isVideoLoad);
    ASSERT_NE(a.fake, nullptr);
    EXPECT_EQ(a.fake->loads, std::vector<std::string>{ModuleVideo});
    EXPECT_EQ(a.State(), VideoState::Loading);

    // Still loading: a tap does nothing, the button keeps its picture and the bar is empty.
    a.play->playVideo();
    a.t.Step();
    EXPECT_EQ(a.fake->pauses, 0);
    EXPECT_EQ(a.fake->plays, 1);  // SetVideoMgn's own
    EXPECT_EQ(a.Picture(), "play");
    EXPECT_EQ(a.root->videoDuration, 0);
    EXPECT_EQ(a.Bar(), 0);
    EXPECT_EQ(a.Played(), 0);

    // With the step above this makes three frames since the load, one more than the fake needs.
    a.t.Step(2);
    EXPECT_EQ(a.State(), VideoState::Playing);
    EXPECT_EQ(a.Picture(), "pause");
    EXPECT_FLOAT_EQ(a.root->videoDuration, 10);
    EXPECT_GT(a.root->videoTime, 0);
}

TEST(LessonVideo, TheButtonPausesAtOnceAndPlaysAgain) {
    Area a;
    a.Playing();
    a.play->playVideo();
    // The state is read without a step because the pause takes effect inside the call; the picture
    // is read after a frame has been drawn.
    EXPECT_EQ(a.State(), VideoState::Paused);
    a.t.Step();
    EXPECT_EQ(a.Picture(), "play");
    const float paused = a.root->videoTime;
    a.t.Step(10);
    EXPECT_FLOAT_EQ(a.root->videoTime, paused);
    a.play->playVideo();
    a.t.Step(3);
    EXPECT_EQ(a.Picture(), "pause");
    EXPECT_GT(a.root->videoTime, paused);
}

// The value is the bar's position from 0 to 1, and the target is value times duration with the
// fraction cut off. Half of 61001 is 30500.5 and gives 30500; 0.999 of 10500 is about 10489.5 and
// gives 10489, where rounding would give 10490.
struct VideoSeekCase {
    const char* name;
    float value;
    int duration;
    int milliseconds;
};

class VideoSeekTest : public ::testing::TestWithParam<VideoSeekCase> {};

TEST_P(VideoSeekTest, LandsOnWholeMillisecondsAndKeepsThePlayingState) {
    Area a;
    a.fake->durationMilliseconds = GetParam().duration;
    a.Playing();
    a.seek->TimelineCtrl->GetScrollBar()->SetValue(GetParam().value);
    a.seek->seekTime();
    ASSERT_FALSE(a.fake->seeks.empty());
    EXPECT_EQ(a.fake->seeks.back(), GetParam().milliseconds);
    // Seeking must neither pause nor start the video again: the single play is the one SetVideoMgn
    // asked for.
    EXPECT_EQ(a.fake->pauses, 0);
    EXPECT_EQ(a.fake->plays, 1);
}

INSTANTIATE_TEST_SUITE_P(LessonVideo, VideoSeekTest,
                         ::testing::Values(VideoSeekCase{"HalfOf61001", 0.5f, 61001, 30500},
                                           VideoSeekCase{"AllOf61001", 1.0f, 61001, 61001},
                                           VideoSeekCase{"Start", 0.0f, 61001, 0},
                                           VideoSeekCase{"NearTheEndOf10500", 0.999f, 10500, 10489}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LessonVideo, TheTimeLineFollowsThePosition) {
    Area a;
    a.fake->durationMilliseconds = 8000;
    a.Playing();
    a.play->playVideo();  // paused, so the position stays where it is put
    a.seek->TimelineCtrl->GetScrollBar()->SetValue(0.25f);
    a.seek->seekTime();
    a.t.Step();
    // A quarter of 8000 ms is 2 s, and a quarter of the 600 unit line is 150 units. The played
    // part changes its width and keeps its height of 12.
    EXPECT_FLOAT_EQ(a.root->videoTime, 2);
    EXPECT_FLOAT_EQ(a.Bar(), 0.25f);
    EXPECT_FLOAT_EQ(a.Played(), 150);
    EXPECT_FLOAT_EQ(a.seek->Playbar->SizeDelta().y, 12);
}

TEST(LessonVideo, AtTheEndTheButtonShowsPlayAndATapPlaysFromTheStart) {
    Area a;
    a.fake->durationMilliseconds = 500;
    a.Playing();
    a.t.Step(20);
    EXPECT_EQ(a.State(), VideoState::Ended);
    EXPECT_EQ(a.Picture(), "play");
    EXPECT_FLOAT_EQ(a.Bar(), 1);
    EXPECT_FLOAT_EQ(a.Played(), 600);
    a.play->playVideo();
    a.t.Step();
    EXPECT_EQ(a.State(), VideoState::Playing);
    // Close to zero shows a restart; going on from the end would leave the time near 0.5 s.
    EXPECT_LT(a.root->videoTime, 0.1f);
    EXPECT_EQ(a.Picture(), "pause");
    EXPECT_EQ(a.fake->pauses, 0);
}

TEST(LessonVideo, AVideoThatCannotLoadLeavesTheButtonAndAnEmptyBar) {
    Area a;
    a.fake->failingUrls = {ModuleVideo};
    a.root->SetVideoMgn();
    a.t.Step(5);
    // The flag tells that a load was asked for, not that it worked, so it stays true after the
    // failure.
    EXPECT_TRUE(a.root->isVideoLoad);
    EXPECT_EQ(a.State(), VideoState::Failed);
    a.play->playVideo();
    a.t.Step();
    EXPECT_EQ(a.Picture(), "play");
    // This play came with SetVideoMgn, before the failure was known; the tap adds neither a play
    // nor a pause.
    EXPECT_EQ(a.fake->plays, 1);
    EXPECT_EQ(a.fake->pauses, 0);
    EXPECT_EQ(a.root->videoDuration, 0);
    EXPECT_EQ(a.Bar(), 0);
    EXPECT_EQ(a.Played(), 0);
}

TEST(LessonVideo, AModuleAddressThatIsNotHttpIsNeverLoaded) {
    for (const std::optional<std::string>& address :
         {std::optional<std::string>("file:///etc/passwd"), std::optional<std::string>("av://lavfi:testsrc"),
          std::optional<std::string>(), std::optional<std::string>("")}) {
        Area a;
        a.root->SetModuleVideo(address);
        a.root->SetVideoMgn();
        a.t.Step(4);
        ASSERT_NE(a.fake, nullptr);
        EXPECT_TRUE(a.fake->loads.empty());
        EXPECT_TRUE(a.root->isVideoLoad);
        EXPECT_EQ(a.State(), VideoState::Idle);
        EXPECT_EQ(a.Picture(), "play");
        EXPECT_EQ(a.Bar(), 0);
    }
}

TEST(LessonVideo, UnloadingLeavesTheButtonAndTimeLineAsLastDrawnAndALoadStartsAgain) {
    Area a;
    a.Playing();
    a.t.Step(30);
    const float bar = a.Bar();
    // A bar still at zero would make the comparison after unloading pass without showing anything.
    ASSERT_GT(bar, 0);
    a.root->UnSetVideoMgn();
    EXPECT_FALSE(a.root->isVideoLoad);
    EXPECT_EQ(a.fake->unloads, 1);
    a.t.Step(3);
    EXPECT_EQ(a.State(), VideoState::Idle);
    // The player is idle by now, yet the picture is the one drawn while it played: frames without
    // a loaded video leave the widgets alone.
    EXPECT_EQ(a.Picture(), "pause");
    EXPECT_FLOAT_EQ(a.Bar(), bar);
    a.root->SetVideoMgn();
    a.t.Step(3);
    EXPECT_EQ(a.fake->loads.size(), 2u);
    EXPECT_EQ(a.State(), VideoState::Playing);
}

}  // namespace
}  // namespace quillora
