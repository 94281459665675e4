/*
 * Drives the result panel's recording player through loading, stepping between recordings,
 * playing, pausing and seeking, with WAV files on disk, a fake HTTP service and a silent audio
 * output. A test writes recordings, lists their rows in the shared StoryRecordings and loads;
 * StoryAudioRoot then keeps one clip per listed row and puts the current one in its sound source.
 * The play control and the time line act on that same source through audioCtrl. Time passes by
 * stepped frames, so the picture, elapsed text and bar are read after a step.
 */
#include "playback/story_audio_root.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/fake_http.hpp"
#include "tests/playback/player_parts.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// The follow-read player on a result panel of its own; the run's recordings are written into
// the cache directory as the driver would have left them.
struct Player {
    Player() : t(Services()) {
        // Playback advances by the engine's frame time and replies arrive through the poll hook,
        // so nothing moves between steps. Both hooks capture this, so a Player has to stay where
        // it was built.
        t->AddClockHook([this] { audio.Update(t->Clock().FrameTime()); });
        t->AddPollHook([this] { http.Poll(); });
        Element& panel = t->Root().AddChild("StoryRecordResultRoot");
        panel.AddSoundSource();
        root = &panel.AddComponent<StoryAudioRoot>();
        // Refers to run rather than copying it: tests fill recordNum after this constructor and
        // the next load sees the change.
        root->RecordUI = run;
        root->NumText = panel.AddChild("NumText");
        root->NumText->AddLabel("-/-");
        root->AudioSoundTime = panel.AddChild("AudioSoundTime");
        root->AudioSoundTime->AddLabel("--:--");
        const testing::PlayerParts parts = testing::AddPlayerParts(panel, "PlayAudioBtn", 500, 16);
        play = &panel.AddComponent<StoryAudioPlay>();
        play->audioCtrl = *root;
        play->PlayAudioBtn = *parts.button;
        play->PlayBtn = "play";
        play->PauseBtn = "pause";
        timeline = &panel.AddComponent<StoryAudioTimeLine>();
        timeline->audioCtrl = *root;
        timeline->TimelineCtrl = *parts.control;
        timeline->Timeline = *parts.line;
        timeline->Playbar = *parts.bar;
        // Gives the components their first frame, so a test starts with the source already found.
        t.Step();
    }
    // Called from the constructor's initializer list, when only http and audio exist; it may touch
    // no member declared after them.
    EngineServices Services() {
        EngineServices s;
        s.http = &http;
        s.audio = &audio;
        s.newSoundSource = [this](const SoundSource* from) { return audio.NewSource(from); };
        return s;
    }
    // Row n's recording, `seconds` long at 8000 Hz.
    void Recorded(int row, float seconds) {
        std::filesystem::create_directories(t->Files().CacheDir());
        // One sample per 1/8000 s, so 1.5 s is 12000 samples.
        const auto bytes =
            testing::MakeWav(std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 8000), 1000), 8000);
        // The stream is a temporary: the file is flushed and closed when this statement ends,
        // before a load can read it.
        std::ofstream(Path(row), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path Path(int row) { return t->Files().CacheDir() / (std::to_string(row) + "temp.wav"); }
    void Load() {
        root->LoadRcordSound();
        // The frames grow with the list, leaving time for every read to finish: three recordings
        // get five frames, an empty list two.
        t.Step(static_cast<int>(run.recordNum.size()) + 2);
    }
    std::string Counter() { return root->NumText->GetLabel()->text; }
    // Without a clip the answer is -1, which cannot be mistaken for the 0 of an empty clip.
    float ClipSeconds() { return root->source->Clip() ? root->source->Clip()->Length() : -1; }
    std::string Picture() { return play->PlayAudioBtn->GetImage()->picture; }

    // Declared ahead of t, which holds pointers to both: they are built before the engine and
    // destroyed after it.
    FakeHttp http;
    NullAudioOutput audio;
    TestEngine t;
    StoryRecordings run;
    StoryAudioRoot* root = nullptr;
    StoryAudioPlay* play = nullptr;
    StoryAudioTimeLine* timeline = nullptr;
};

TEST(StoryAudioPlayer, ReadsTheRecordingsInOrderAndCountsWithoutWrapping) {
    Player p;
    p.Recorded(0, 1);
    p.Recorded(1, 2);
    p.Recorded(2, 3);
    p.run.recordNum = {0, 1, 2};
    p.Load();
    ASSERT_EQ(p.http.Requests().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.http.Requests()[static_cast<std::size_t>(i)].url, FileAddress(p.Path(i)));
    }
    EXPECT_TRUE(p.root->isAudioLoad);
    EXPECT_EQ(p.Counter(), "1/3");
    EXPECT_FLOAT_EQ(p.ClipSeconds(), 1);
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_FLOAT_EQ(p.root->source->Time(), 0);

    // At either end a further step changes nothing. The counter is one more than nowSound, so 3/3
    // goes with index 2.
    p.root->LastSound();
    EXPECT_EQ(p.Counter(), "1/3");
    p.root->NextSound();
    p.root->NextSound();
    EXPECT_EQ(p.Counter(), "3/3");
    EXPECT_FLOAT_EQ(p.ClipSeconds(), 3);
    p.root->NextSound();
    EXPECT_EQ(p.Counter(), "3/3");
    EXPECT_EQ(p.root->nowSound, 2);
    p.root->LastSound();
    EXPECT_EQ(p.Counter(), "2/3");
    EXPECT_FLOAT_EQ(p.ClipSeconds(), 2);
}

TEST(StoryAudioPlayer, ALoadDoneBeforeThePanelsFirstFrameStillLoadsThePlayer) {
    // The driver shows the result panel and starts the load in the same step; reads that
    // complete at once finish before the player's own start.
    Player p;
    Element& panel = p.t->Root().AddChild("LaterPanel");
    panel.AddSoundSource();
    auto& later = panel.AddComponent<StoryAudioRoot>();
    later.RecordUI = p.run;
    later.NumText = panel.AddChild("NumText");
    later.AudioSoundTime = panel.AddChild("AudioSoundTime");
    p.Recorded(0, 1);
    p.run.recordNum = {0};
    // Set before the load, so the read can complete while this panel has yet to see a frame.
    p.http.SetDefaultDelay(0);
    later.LoadRcordSound();
    p.t.Step();
    EXPECT_TRUE(later.isAudioLoad);
    ASSERT_TRUE(later.source);
    EXPECT_EQ(later.source, panel.Sound());
    EXPECT_FLOAT_EQ(later.source->Clip()->Length(), 1);
}

TEST(StoryAudioPlayer, ARolePlayRunStartsAtItsFirstRecordedRow) {
    Player p;
    p.Recorded(1, 1.5f);
    p.Recorded(3, 2.5f);
    p.run.recordNum = {1, 3};
    p.Load();
    // The counter gives the place in recordNum, not the row: row 1 is the first of two.
    EXPECT_EQ(p.Counter(), "1/2");
    EXPECT_FLOAT_EQ(p.ClipSeconds(), 1.5f);
}

TEST(StoryAudioPlayer, ARunThatRecordedNothingLeavesThePlayerAsItWas) {
    Player p;
    p.Load();
    EXPECT_FALSE(p.root->isAudioLoad);
    EXPECT_EQ(p.Counter(), "-/-");
    EXPECT_EQ(p.root->source->Clip(), nullptr);
    // Every control does nothing before a load.
    p.play->playAudio();
    p.timeline->seekTime();
    p.root->NextSound();
    p.t.Step(3);
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "play");
    EXPECT_EQ(p.root->AudioSoundTime->GetLabel()->text, "--:--");
}

TEST(StoryAudioPlayer, AMissingOrUnreadableFileIsAnEmptyClipInItsPlace) {
    Player p;
    p.Recorded(0, 1);
    // Recorded(0, 1) has already made sure the cache directory exists, which this stream would not
    // create.
    std::ofstream(p.Path(1)) << "not a wav file";
    p.Recorded(4, 2);
    p.run.recordNum = {0, 1, 2, 4};  // 2temp.wav was never written
    p.Load();
    ASSERT_EQ(p.root->RecordList.size(), 4u);
    EXPECT_EQ(p.Counter(), "1/4");
    EXPECT_EQ(p.root->RecordList[1]->Samples(), 0);
    EXPECT_EQ(p.root->RecordList[2]->Samples(), 0);
    // Index 3 is row 4: the two failed reads keep their places, so later recordings do not shift.
    EXPECT_FLOAT_EQ(p.root->RecordList[3]->Length(), 2);
    p.root->NextSound();
    p.play->playAudio();
    p.timeline->seekTime();
    p.t.Step(3);
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_EQ(p.root->AudioSoundTime->GetLabel()->text, "00:00");
    // With a length of zero the bar must read 0; a plain position over length would be 0/0, and
    // NaN fails this check.
    EXPECT_FLOAT_EQ(p.timeline->Timeline->GetScrollBar()->Value(), 0);
}

TEST(StoryAudioPlayer, PlayPauseResumeAndTheNextRecordingEndsPlayback) {
    Player p;
    p.Recorded(0, 3);
    p.Recorded(1, 3);
    p.run.recordNum = {0, 1};
    p.Load();
    p.play->playAudio();
    // Thirty frames come to about one second of playback.
    p.t.Step(30);
    EXPECT_TRUE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "pause");
    EXPECT_NEAR(p.root->audioTime, 1.0, 0.05);
    EXPECT_FLOAT_EQ(p.root->audioDuration, 3);
    p.play->playAudio();
    // Had the pause failed, these frames would add about half a second, far beyond the 0.05
    // allowed below.
    p.t.Step(15);
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "play");
    const float paused = p.root->source->Time();
    EXPECT_NEAR(paused, 1.0, 0.05);
    p.play->playAudio();
    p.t.Step();
    EXPECT_GT(p.root->source->Time(), paused);

    p.root->NextSound();
    p.t.Step();
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "play");
    EXPECT_FLOAT_EQ(p.root->source->Time(), 0);
}

TEST(StoryAudioPlayer, TheTimeLineShowsThePositionAndSeeksToWholeSeconds) {
    Player p;
    p.Recorded(0, 4);
    p.run.recordNum = {0};
    p.Load();
    p.timeline->TimelineCtrl->GetScrollBar()->SetValue(0.6f);  // 2.4 s
    p.timeline->seekTime();
    // 0.6 of 4 s is 2.4 s, cut to 2. The bar then shows 2/4 = 0.5, which is 250 of the line's 500
    // width; its height stays 16.
    EXPECT_FLOAT_EQ(p.root->source->Time(), 2);
    p.t.Step();
    EXPECT_FLOAT_EQ(p.timeline->Timeline->GetScrollBar()->Value(), 0.5f);
    EXPECT_FLOAT_EQ(p.timeline->Playbar->SizeDelta().x, 250);
    EXPECT_FLOAT_EQ(p.timeline->Playbar->SizeDelta().y, 16);
    EXPECT_EQ(p.root->AudioSoundTime->GetLabel()->text, "00:02");
}

TEST(StoryAudioPlayer, ASecondLoadRebuildsTheListFromItsFirstRecording) {
    Player p;
    p.Recorded(0, 1);
    p.Recorded(1, 2);
    p.run.recordNum = {0, 1};
    p.Load();
    p.root->NextSound();
    ASSERT_EQ(p.Counter(), "2/2");
    p.Recorded(2, 3);
    p.run.recordNum = {2};
    p.Load();
    EXPECT_EQ(p.root->RecordList.size(), 1u);
    EXPECT_EQ(p.Counter(), "1/1");
    // Left at 1 from the first run, the index would point past the end of the new one-item list.
    EXPECT_EQ(p.root->nowSound, 0);
    EXPECT_FLOAT_EQ(p.ClipSeconds(), 3);
}

struct ElapsedCase {
    const char* name;
    float seconds;
    const char* text;
};

class StoryAudioElapsed : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(StoryAudioElapsed, ShowsWholeMinutesAndSecondsOfThePosition) {
    const ElapsedCase& c = GetParam();
    EXPECT_EQ(StoryAudioRoot::ElapsedText(c.seconds), c.text);
    // The same through the player's frame, on a long clip at a low rate.
    Player p;
    // A real load comes first, because the elapsed text stays "--:--" until one has succeeded.
    p.Recorded(0, 1);
    p.run.recordNum = {0};
    p.Load();
    // 400000 samples at 100 Hz last 4000 s, so even the 3725 s case lies inside the clip.
    p.root->source->SetClip(AudioClip::Create("long", 4000 * 100, 1, 100));
    p.root->source->SetTime(c.seconds);
    p.t.Step();
    EXPECT_EQ(p.root->AudioSoundTime->GetLabel()->text, c.text);
}

// Fractions are dropped (75.6 s gives 01:15) and minutes run on past an hour: 3725 = 62 * 60 + 5
// gives 62:05. The names become test name suffixes, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Players, StoryAudioElapsed,
                         ::testing::Values(ElapsedCase{"NineSeconds", 9.2f, "00:09"},
                                           ElapsedCase{"OverAMinute", 75.6f, "01:15"},
                                           ElapsedCase{"OverAnHour", 3725.0f, "62:05"},
                                           ElapsedCase{"TheStart", 0.0f, "00:00"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillora
