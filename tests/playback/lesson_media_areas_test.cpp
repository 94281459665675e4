#include "playback/lesson_media_areas.hpp"

#include <gtest/gtest.h>

#include "lesson/option_widgets.hpp"
#include "platform/video/mpv_video_player.hpp"
#include "platform/video/video_player_component.hpp"
#include "playback/audio_root.hpp"
#include "playback/video_root.hpp"
#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;

constexpr const char* ModuleAudio = "http://media.test/m1/all.mp3";
constexpr const char* ModuleVideo = "http://media.test/m1/video.mp4";

// The lesson scene with a module that has (or lacks) its whole audio and a video.
struct MediaScene {
    explicit MediaScene(bool withAudio = true, bool withVideo = true) {
        s.Serve("Speaking", {"Hello.", "Goodbye."});
        auto module = LessonScene::ModuleReply("Speaking", {"Hello.", "Goodbye."});
        if (withAudio) module["data"]["audio"] = ModuleAudio;
        if (withVideo) module["data"]["video"] = ModuleVideo;
        s.http.ReplyText(s.Base() + "LessonModule/m1", module.dump());
        s.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(2));
        s.Open();
        s.Step(10);
    }
    bool Shown(const std::string& name) { return s.Find(name).ActiveInTree(); }
    AudioRoot& Audio() { return *s.Find("LessonAudioArea").GetComponent<AudioRoot>(); }
    VideoRoot& Video() { return *s.Find("LessonVideoArea").GetComponent<VideoRoot>(); }
    LessonUIMaskRoot& Masks() { return *s.Find("LessonUIMaskRoot").GetComponent<LessonUIMaskRoot>(); }

    LessonScene s;
};

TEST(LessonMediaAreas, TheOpenersShowOnceTheLessonIsThereAndOnlyForTheMediaItHas) {
    LessonScene bare;
    bare.Open();
    bare.Step();
    EXPECT_FALSE(bare.Find("LessonAudioOpenBtn").ActiveInTree());
    EXPECT_FALSE(bare.Find("LessonVideoOpenBtn").ActiveInTree());

    MediaScene both;
    EXPECT_TRUE(both.Shown("LessonAudioOpenBtn"));
    EXPECT_TRUE(both.Shown("LessonVideoOpenBtn"));
    MediaScene audioOnly(true, false);
    EXPECT_TRUE(audioOnly.Shown("LessonAudioOpenBtn"));
    EXPECT_FALSE(audioOnly.Shown("LessonVideoOpenBtn"));
}

TEST(LessonMediaAreas, TheAudioCardDownloadsOncePlaysAndPausesWhenClosed) {
    MediaScene m;
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(4);
    EXPECT_TRUE(m.Shown("LessonAudioArea"));
    EXPECT_TRUE(m.Shown("LessonMediaShade"));
    EXPECT_EQ(m.s.http.RequestsTo(std::string(ModuleAudio) + "?temp=temp.mp3").size(), 1u);
    ASSERT_TRUE(m.Audio().isAudioLoad);
    EXPECT_TRUE(m.Audio().source->IsPlaying());
    EXPECT_EQ(m.s.Find("LessonAudioPlayBtn").GetImage()->picture, "pause");

    m.s.Tap("LessonAudioCloseBtn");
    m.s.Step();
    EXPECT_FALSE(m.Shown("LessonAudioArea"));
    EXPECT_FALSE(m.Shown("LessonMediaShade"));
    EXPECT_FALSE(m.Audio().source->IsPlaying());
    // Opened again: the clip is there, no new download; the play control resumes it.
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Tap("LessonAudioPlayBtn");
    m.s.Step();
    EXPECT_EQ(m.s.http.RequestsTo(std::string(ModuleAudio) + "?temp=temp.mp3").size(), 1u);
    EXPECT_TRUE(m.Audio().source->IsPlaying());
}

// On an open card Space is its play control and Esc its close control, ahead of the rows and
// the menu beneath; closed, the keys are the screen's again.
// A download still in flight when the card closes (the close control, or a recording that masks
// the list) lands paused and stays so; opening the card again plays it, with no new download.
TEST(LessonMediaAreas, AClipThatArrivesForAClosedCardWaitsForTheCard) {
    struct Case {
        const char* closedBy;
        bool recording;
    };
    for (const Case c : {Case{"the close control", false}, Case{"a recording", true}}) {
        SCOPED_TRACE(c.closedBy);
        MediaScene m;
        const std::string address = std::string(ModuleAudio) + "?temp=temp.mp3";
        m.s.http.Reply(address, FakeReply{.body = testing::MakeMp3(2), .error = {}, .delayPolls = 20});
        m.s.Tap("LessonAudioOpenBtn");
        m.s.Step(2);
        ASSERT_FALSE(m.Audio().isAudioLoad);
        if (c.recording) {
            m.Masks().SentenseMaskOn();
        } else {
            m.s.Tap("LessonAudioCloseBtn");
        }
        m.s.Step(40);
        ASSERT_FALSE(m.Shown("LessonAudioArea"));
        ASSERT_TRUE(m.Audio().isAudioLoad);
        EXPECT_FALSE(m.Audio().source->IsPlaying()) << "the lesson audio sounds with its card closed";
        if (c.recording) {
            m.Masks().SentenseMaskOff();
            m.s.Step();
            EXPECT_FALSE(m.Audio().source->IsPlaying());
        }
        m.s.Tap("LessonAudioOpenBtn");
        m.s.Step();
        EXPECT_TRUE(m.Audio().source->IsPlaying());
        EXPECT_EQ(m.s.http.RequestsTo(address).size(), 1u);
    }
}

TEST(LessonMediaAreas, KeysPlayAndCloseTheOpenCard) {
    MediaScene m;
    auto press = [&](Key key) {
        m.s.t->Keys().Press(key);
        m.s.Step(2);
        const std::string& path = m.s.t->LastTapReceiver();
        return path.substr(path.rfind('/') + 1);
    };
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(4);
    ASSERT_TRUE(m.Audio().source->IsPlaying());
    EXPECT_EQ(press(Key::Space), "LessonAudioPlayBtn");
    EXPECT_FALSE(m.Audio().source->IsPlaying());
    EXPECT_EQ(press(Key::Space), "LessonAudioPlayBtn");
    EXPECT_TRUE(m.Audio().source->IsPlaying());
    EXPECT_EQ(press(Key::Escape), "LessonAudioCloseBtn");
    EXPECT_FALSE(m.Shown("LessonAudioArea"));
    EXPECT_FALSE(m.Audio().source->IsPlaying());

    m.s.Tap("LessonVideoOpenBtn");
    m.s.Step(4);
    ASSERT_TRUE(m.Shown("LessonVideoArea"));
    EXPECT_EQ(press(Key::Escape), "LessonVideoCloseBtn");
    EXPECT_FALSE(m.Shown("LessonVideoArea"));
    EXPECT_EQ(press(Key::Escape), "SystemMenuBtn") << "nothing open: Esc is the menu's";
}

TEST(LessonMediaAreas, AFailedAudioDownloadSaysSoAndReopeningTriesAgain) {
    MediaScene m;
    m.s.http.ReplyText(std::string(ModuleAudio) + "?temp=temp.mp3", "gone", 404);
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(4);
    EXPECT_FALSE(m.Audio().isAudioLoad);
    EXPECT_NE(m.s.Find("LessonAudioStatus").GetLabel()->text.find("無法下載"), std::string::npos);
    m.s.Tap("LessonAudioCloseBtn");
    m.s.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(1));
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(4);
    EXPECT_TRUE(m.Audio().isAudioLoad);
    EXPECT_EQ(m.s.http.RequestsTo(std::string(ModuleAudio) + "?temp=temp.mp3").size(), 2u);
}

TEST(LessonMediaAreas, TheVideoCardLoadsTheModulesVideoAndClosingUnloadsIt) {
    MediaScene m;
    m.s.Tap("LessonVideoOpenBtn");
    EXPECT_TRUE(m.Video().isVideoLoad);
    ASSERT_EQ(m.s.videos.size(), 1u);
    EXPECT_EQ(m.s.videos[0]->loads, std::vector<std::string>{ModuleVideo});
    EXPECT_EQ(m.s.Find("LessonVideoStatus").GetLabel()->text, "影片載入中…");
    m.s.Step(3);
    EXPECT_EQ(m.Video().scrMedia->State(), VideoState::Playing);
    EXPECT_FALSE(m.Shown("LessonVideoStatus"));
    m.s.Tap("LessonVideoPlayBtn");
    EXPECT_EQ(m.Video().scrMedia->State(), VideoState::Paused);

    // Opening the audio card closes the video one.
    m.s.Tap("LessonAudioOpenBtn");
    EXPECT_FALSE(m.Shown("LessonVideoArea"));
    EXPECT_FALSE(m.Video().isVideoLoad);
    EXPECT_EQ(m.s.videos[0]->unloads, 1);
    // A tap on the shaded list closes the open card.
    m.s.Step();
    m.s.Tap("LessonMediaShade");
    m.s.Step();
    EXPECT_FALSE(m.Shown("LessonAudioArea"));
}

TEST(LessonMediaAreas, WithoutTheVideoLibraryTheCardSaysTheVideoCannotBePlayed) {
    MediaScene m;
    // A machine without the video library: the real back end, which cannot load it.
    m.s.videoMaker = [] {
        MpvVideoOptions options;
        options.library = "libquillora-no-such-video-library.so.2";
        return std::unique_ptr<VideoPlayer>(std::make_unique<MpvVideoPlayer>(std::move(options)));
    };
    m.s.Tap("LessonVideoOpenBtn");
    m.s.Step(2);
    EXPECT_EQ(m.Video().scrMedia->State(), VideoState::Failed);
    EXPECT_TRUE(m.Shown("LessonVideoStatus"));
    EXPECT_EQ(m.s.Find("LessonVideoStatus").GetLabel()->text, "影片無法播放");
    // Closing and opening again tries again, and says the same.
    m.s.Tap("LessonMediaShade");
    m.s.Step();
    m.s.Tap("LessonVideoOpenBtn");
    m.s.Step(2);
    EXPECT_EQ(m.s.Find("LessonVideoStatus").GetLabel()->text, "影片無法播放");
}

// Each card's time line moves its own player: a tap seeks the lesson audio there (whole
// seconds), a drag on the video's seeks the video when the finger lets go (whole milliseconds).
TEST(LessonMediaAreas, TheFingerOnACardsTimeLineSeeksThatCardsPlayer) {
    MediaScene m;
    m.s.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(8));
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(6);
    ASSERT_TRUE(m.Audio().isAudioLoad);
    const Rect audioLine = m.s.Find("LessonAudioTimelineCtrl").ScreenRect();
    m.s.t->Input().Tap({audioLine.x + audioLine.w * 0.75f, audioLine.y + audioLine.h / 2});
    m.s.Step();
    // 6 s (three quarters of 8 cut to whole seconds), and at most a frame played since.
    EXPECT_NEAR(m.Audio().source->Time(), 6, 0.05);
    const float seeked = m.Audio().source->Time();

    m.s.Tap("LessonVideoOpenBtn");
    m.s.Step(3);
    ASSERT_EQ(m.s.videos.size(), 1u);
    ASSERT_EQ(m.Video().scrMedia->State(), VideoState::Playing);
    const Rect videoLine = m.s.Find("LessonVideoTimelineCtrl").ScreenRect();
    const float y = videoLine.y + videoLine.h / 2;
    m.s.t->Input().Down(0, {videoLine.x + videoLine.w * 0.25f, y});
    m.s.Step();
    m.s.t->Input().Move(0, {videoLine.x + videoLine.w * 0.5f, y});
    m.s.Step();
    EXPECT_TRUE(m.s.videos[0]->seeks.empty()) << "the video seeks only when the finger lets go";
    m.s.t->Input().Up(0, {videoLine.x + videoLine.w * 0.5f, y});
    m.s.Step();
    ASSERT_EQ(m.s.videos[0]->seeks.size(), 1u);
    EXPECT_NEAR(m.s.videos[0]->seeks[0], 5000, 20);
    // The audio, paused as its card closed, stayed about where the tap put it.
    EXPECT_NEAR(m.Audio().source->Time(), seeked, 0.05);
}

// While a finger drags a card's time line the played part follows it, before any seek.
TEST(LessonMediaAreas, TheTimeLineFollowsADragBeforeTheFingerLetsGo) {
    for (const std::string card : {"LessonAudio", "LessonVideo"}) {
        SCOPED_TRACE(card);
        MediaScene m;
        m.s.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(8));
        m.s.Tap(card + "OpenBtn");
        m.s.Step(6);
        if (card == "LessonAudio") {
            ASSERT_TRUE(m.Audio().isAudioLoad);
            m.Audio().source->Pause();
        } else {
            m.s.Tap("LessonVideoPlayBtn");
            ASSERT_EQ(m.Video().scrMedia->State(), VideoState::Paused);
        }
        const Rect line = m.s.Find(card + "TimelineCtrl").ScreenRect();
        const float y = line.y + line.h / 2;
        Element& played = m.s.Find(card + "Playbar");
        const float trackWidth = m.s.Find(card + "Timeline").Width();
        const float before = played.SizeDelta().x;
        m.s.t->Input().Down(0, {line.x + line.w * 0.2f, y});
        m.s.Step();
        m.s.t->Input().Move(0, {line.x + line.w * 0.8f, y});
        m.s.Step(2);
        EXPECT_LT(before, trackWidth * 0.2f);
        EXPECT_NEAR(played.SizeDelta().x / trackWidth, 0.8f, 0.05f)
            << "the time line stayed where the player is";
        m.s.t->Input().Up(0, {line.x + line.w * 0.8f, y});
        m.s.Step(2);
        EXPECT_NEAR(played.SizeDelta().x / trackWidth, 0.8f, 0.1f) << "after the seek the player is there";
    }
}

// At its end (played through, or a seek to the end) the video shows the play picture, and a tap
// plays it from the start.
TEST(LessonMediaAreas, AtItsEndTheVideoShowsPlayAndATapPlaysFromTheStart) {
    for (const bool seekToEnd : {false, true}) {
        SCOPED_TRACE(seekToEnd ? "a seek to the end" : "played through");
        MediaScene m;
        m.s.Tap("LessonVideoOpenBtn");
        m.s.Step(3);
        ASSERT_EQ(m.s.videos.size(), 1u);
        FakeVideoPlayer& player = *m.s.videos[0];
        if (seekToEnd) {
            const Rect line = m.s.Find("LessonVideoTimelineCtrl").ScreenRect();
            m.s.t->Input().Tap({line.x + line.w - 1, line.y + line.h / 2});
            m.s.Step(3);
        } else {
            m.s.Step(static_cast<int>(player.durationMilliseconds / 1000 * 60) + 30);
        }
        ASSERT_EQ(m.Video().scrMedia->State(), VideoState::Ended);
        EXPECT_EQ(m.s.Find("LessonVideoPlayBtn").GetImage()->picture, "play");
        m.s.Tap("LessonVideoPlayBtn");
        m.s.Step(2);
        EXPECT_EQ(m.Video().scrMedia->State(), VideoState::Playing);
        EXPECT_LT(m.Video().scrMedia->PositionMilliseconds(), 500);
        EXPECT_EQ(m.s.Find("LessonVideoPlayBtn").GetImage()->picture, "pause");
    }
}

// The audio card's status (downloading, or why not) stands in the time line's row while the
// time line, with nothing to seek yet, is away.
TEST(LessonMediaAreas, TheAudioStatusIsNotDrawnOverTheTimeLine) {
    MediaScene m;
    m.s.http.Reply(std::string(ModuleAudio) + "?temp=temp.mp3",
                   FakeReply{.body = testing::MakeMp3(2), .error = {}, .delayPolls = 20});
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(2);
    ASSERT_TRUE(m.Shown("LessonAudioStatus"));
    EXPECT_EQ(m.s.Find("LessonAudioStatus").GetLabel()->text, "課文音檔下載中…");
    EXPECT_FALSE(m.Shown("LessonAudioTimeline"));
    EXPECT_FALSE(m.Shown("LessonAudioTimelineCtrl"));
    m.s.Step(40);
    ASSERT_TRUE(m.Audio().isAudioLoad);
    EXPECT_FALSE(m.Shown("LessonAudioStatus"));
    EXPECT_TRUE(m.Shown("LessonAudioTimeline"));
    EXPECT_TRUE(m.Shown("LessonAudioTimelineCtrl"));
}

TEST(LessonMediaAreas, APracticeMaskClosesTheCardsAndHidesTheOpeners) {
    MediaScene m;
    m.s.Tap("LessonAudioOpenBtn");
    m.s.Step(4);
    ASSERT_TRUE(m.Audio().source->IsPlaying());
    m.Masks().SentenseMaskOn();
    m.s.Step();
    EXPECT_FALSE(m.Shown("LessonAudioArea"));
    EXPECT_FALSE(m.Audio().source->IsPlaying());
    EXPECT_FALSE(m.Shown("LessonAudioOpenBtn"));
    EXPECT_FALSE(m.Shown("LessonVideoOpenBtn"));
    m.Masks().SentenseMaskOff();
    m.s.Step();
    EXPECT_TRUE(m.Shown("LessonAudioOpenBtn"));
    EXPECT_TRUE(m.Shown("LessonVideoOpenBtn"));
}

}  // namespace
}  // namespace quillora
