/*
 * Runs the lesson audio player frame by frame against a fake HTTP client and an output that makes
 * no sound. An address is set on AudioRoot, SetAudioMgn requests it, and the reply comes in
 * through the poll hook and ends up as a clip on the owner's sound source. AudioPlay and AudioSeek
 * reach that source through the root, and the tests call their handlers directly in place of taps
 * and drags. A reply has to be scripted before the frames in which it is due, and effects on the
 * button or the time line are read after a further step.
 */
#include "playback/audio_root.hpp"

#include <gtest/gtest.h>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/fake_http.hpp"
#include "tests/playback/player_parts.hpp"
#include "tests/support/mp3_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// The address as the module gives it. Replies are scripted under this plus "?temp=temp.mp3",
// because that is what gets requested.
constexpr const char* ModuleAudio = "http://lessons.test/media/M1/lesson.mp3";

// The lesson audio player as the lesson scene sets it up: told the module's audio address, with
// its sound source, the play/pause button and the time line (600 units wide).
struct Player {
    // The hooks and services hold pointers into this object, so a Player has to stay where it was
    // built. The clock hook moves the silent output on by the frame's time, without which a
    // playing clip would never advance.
    Player() : t(Services()) {
        t->AddClockHook([this] { audio.Update(t->Clock().FrameTime()); });
        t->AddPollHook([this] { http.Poll(); });
        Element& area = t->Root().AddChild("AudioArea");
        area.AddSoundSource();
        root = &area.AddComponent<AudioRoot>();
        SetModuleAudio(ModuleAudio);
        const testing::PlayerParts parts = testing::AddPlayerParts(area, "PlayAudioBtn", 600, 12);
        play = &area.AddComponent<AudioPlay>();
        play->audioCtrl = *root;
        play->PlayAudioBtn = *parts.button;
        play->PlayBtn = "play";
        play->PauseBtn = "pause";
        seek = &area.AddComponent<AudioSeek>();
        seek->audioCtrl = *root;
        seek->TimelineCtrl = *parts.control;
        seek->Timeline = *parts.line;
        seek->Playbar = *parts.bar;
        t.Step();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &http;
        s.audio = &audio;
        s.newSoundSource = [this](const SoundSource* from) { return audio.NewSource(from); };
        return s;
    }
    // Sets the address and sends nothing. The request goes out with SetAudioMgn.
    void SetModuleAudio(std::optional<std::string> address) { root->SetModuleAudio(std::move(address)); }
    // Four frames are enough for a scripted reply without delay to arrive and for the button to
    // follow.
    void Load() {
        root->SetAudioMgn();
        t.Step(4);
    }
    // Puts a clip of exactly `seconds` on the loaded source (1000 frames a second).
    void ExactClip(float seconds) {
        // A made clip has an exact length, 0.5 s being 500 frames, while the MP3 fixtures are
        // checked to within 0.3 s. It needs a source, so Load comes first.
        root->source->SetClip(AudioClip::Create("exact", static_cast<int>(seconds * 1000), 1, 1000));
    }
    std::string Picture() { return play->PlayAudioBtn->GetImage()->picture; }
    float Bar() { return seek->Timeline->GetScrollBar()->Value(); }
    float Played() { return seek->Playbar->SizeDelta().x; }

    // http and audio stand before t because t's initializer calls Services(), which takes their
    // addresses. They are also destroyed after the engine that uses them.
    FakeHttp http;
    NullAudioOutput audio;
    TestEngine t;
    AudioRoot* root = nullptr;
    AudioPlay* play = nullptr;
    AudioSeek* seek = nullptr;
};

// The address a module gives and the one that must be requested for it.
struct AddressCase {
    const char* name;
    const char* module;
    const char* requested;
};

class AudioAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AudioAddressTest, TheSuffixIsAppendedAsItStandsAndNoHeadersGo) {
    Player p;
    // Replaces the address given by the constructor. The single request counted below also shows
    // that setting an address twice sends nothing.
    p.SetModuleAudio(GetParam().module);
    p.root->SetAudioMgn();
    p.t.Step();
    ASSERT_EQ(p.http.Requests().size(), 1u);
    EXPECT_EQ(p.http.Requests()[0].method, "GET");
    EXPECT_EQ(p.http.Requests()[0].url, GetParam().requested);
    EXPECT_TRUE(p.http.Requests()[0].headers.empty());  // public media: no token
}

// The suffix is added without looking for an existing query, so "lesson.mp3?v=2" is requested with
// a second question mark and not with an ampersand.
INSTANTIATE_TEST_SUITE_P(LessonAudio, AudioAddressTest,
                         ::testing::Values(AddressCase{"PlainFile", "https://cdn.test/a/lesson.mp3",
                                                       "https://cdn.test/a/lesson.mp3?temp=temp.mp3"},
                                           AddressCase{"AfterAQuery", "https://cdn.test/lesson.mp3?v=2",
                                                       "https://cdn.test/lesson.mp3?v=2?temp=temp.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// No address and an empty address are treated alike: SetAudioMgn returns without a request and the
// player stays unloaded.
TEST(LessonAudio, AModuleWithoutAudioSendsNothing) {
    Player p;
    p.SetModuleAudio(std::nullopt);
    p.root->SetAudioMgn();
    p.SetModuleAudio("");
    p.root->SetAudioMgn();
    p.t.Step(3);
    EXPECT_TRUE(p.http.Requests().empty());
    EXPECT_FALSE(p.root->isAudioLoad);
    // A player never told an address (the lesson has not arrived) sends nothing either.
    Element& fresh = p.t->Root().AddChild("FreshAudioArea");
    fresh.AddSoundSource();
    auto& untold = fresh.AddComponent<AudioRoot>();
    untold.SetAudioMgn();
    p.t.Step(3);
    EXPECT_TRUE(p.http.Requests().empty());
    EXPECT_FALSE(untold.isAudioLoad);
}

TEST(LessonAudio, ArrivesPlaysAtOnceAndTheButtonFollows) {
    Player p;
    p.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(3));
    // Before the audio has arrived every control does nothing.
    p.play->playAudio();
    p.seek->seekTime();
    p.t.Step();
    EXPECT_EQ(p.Picture(), "play");
    EXPECT_FALSE(p.root->isAudioLoad);

    p.Load();
    ASSERT_TRUE(p.root->isAudioLoad);
    ASSERT_TRUE(p.root->source);
    EXPECT_EQ(p.root->source, p.root->Owner().Sound());
    EXPECT_TRUE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "pause");
    EXPECT_NEAR(p.root->audioDuration, 3, 0.3);

    p.play->playAudio();
    p.t.Step();
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_EQ(p.Picture(), "play");
    // The time must stand still for ten frames and then grow from this value, which shows that the
    // second tap resumes the clip and does not restart it.
    const float paused = p.root->audioTime;
    p.t.Step(10);
    EXPECT_FLOAT_EQ(p.root->audioTime, paused);
    p.play->playAudio();
    p.t.Step(3);
    EXPECT_GT(p.root->audioTime, paused);
    EXPECT_EQ(p.Picture(), "pause");
}

TEST(LessonAudio, AtTheEndTheButtonIsBackOnPlayTheNextFrameAndATapPlaysFromTheStart) {
    Player p;
    p.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(3));
    p.Load();
    p.ExactClip(0.5f);
    p.root->source->Play();
    // 0.5 s is 15 frames; the frame it ends in leaves the source stopped, the next shows play.
    int frames = 0;
    // The limit of 60 frames turns a clip that never ends into a failed assertion instead of an
    // endless loop.
    while (p.root->source->IsPlaying() && frames < 60) {
        p.t.Step();
        ++frames;
    }
    ASSERT_FALSE(p.root->source->IsPlaying());
    EXPECT_NEAR(frames, 15, 1);
    p.t.Step();
    EXPECT_EQ(p.Picture(), "play");
    p.play->playAudio();
    EXPECT_TRUE(p.root->source->IsPlaying());
    // No frame has passed since the tap, so the time shows where playing begins: at the start, not
    // at the old end of 0.5 s.
    EXPECT_LT(p.root->source->Time(), 0.05f);
}

// `value` is the scroll bar's position from 0 to 1, `length` the clip's length and `seconds` the
// time the seek must land on.
struct SeekCase {
    const char* name;
    float value;
    float length;
    float seconds;
};

class AudioSeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(AudioSeekTest, LandsOnWholeSecondsAndKeepsPlayingOrPaused) {
    Player p;
    p.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(1));
    p.Load();
    p.ExactClip(GetParam().length);
    p.root->source->Play();
    // No frame may pass between setting the bar and seeking, because a step moves the bar back to
    // the playing position. The second seek, made while paused, reads the same value for that
    // reason.
    p.seek->TimelineCtrl->GetScrollBar()->SetValue(GetParam().value);
    p.seek->seekTime();
    EXPECT_FLOAT_EQ(p.root->source->Time(), GetParam().seconds);
    EXPECT_TRUE(p.root->source->IsPlaying() || GetParam().seconds >= GetParam().length);
    p.root->source->Pause();
    p.seek->seekTime();
    EXPECT_FALSE(p.root->source->IsPlaying());
    EXPECT_FLOAT_EQ(p.root->source->Time(), GetParam().seconds);
}

// The product is cut down, not rounded: 0.999 × 10.5 is 10.49 and gives 10, and 0.5 × 9 is 4.5 and
// gives 4. At the far end 42.7 gives 42, where rounding would give 43, past the end of the clip.
INSTANTIATE_TEST_SUITE_P(LessonAudio, AudioSeekTest,
                         ::testing::Values(SeekCase{"NearTheEndOf10_5", 0.999f, 10.5f, 10.0f},
                                           SeekCase{"StartOf10_5", 0.0f, 10.5f, 0.0f},
                                           SeekCase{"EndOf42_7", 1.0f, 42.7f, 42.0f},
                                           SeekCase{"HalfOf9", 0.5f, 9.0f, 4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LessonAudio, TheTimeLineShowsTheFramesPositionAndAClipOfNoLengthAnEmptyBar) {
    Player p;
    p.http.ReplyBytes(std::string(ModuleAudio) + "?temp=temp.mp3", testing::MakeMp3(1));
    p.Load();
    p.ExactClip(8);
    // Paused first, so that the step leaves the time at 2 s. 2 of 8 seconds is 0.25 of the bar,
    // and 0.25 × 600 units is 150. The height of 12 is left alone.
    p.root->source->Pause();
    p.root->source->SetTime(2);
    p.t.Step();
    EXPECT_FLOAT_EQ(p.Bar(), 0.25f);
    EXPECT_FLOAT_EQ(p.Played(), 150);
    EXPECT_FLOAT_EQ(p.seek->Playbar->SizeDelta().y, 12);

    // With no frames the length is 0, and dividing the time by it would give no usable number. The
    // bar and its width must be exactly 0.
    p.root->source->SetClip(AudioClip::Create("empty", 0, 1, 8000));
    p.t.Step();
    EXPECT_EQ(p.root->audioDuration, 0);
    EXPECT_EQ(p.Bar(), 0);
    EXPECT_EQ(p.Played(), 0);
}

TEST(LessonAudio, AFailedDownloadChangesNothing) {
    Player p;
    const std::string address = std::string(ModuleAudio) + "?temp=temp.mp3";
    // The first round answers with a 404, the second with text that does not decode as MP3.
    for (const bool notMp3 : {false, true}) {
        if (notMp3) {
            p.http.ReplyText(address, "<html>not audio</html>");
        } else {
            p.http.ReplyText(address, "gone", 404);
        }
        p.Load();
        EXPECT_FALSE(p.root->isAudioLoad);
        // Holds whether the root has no source yet or has one without a clip.
        EXPECT_FALSE(p.root->source && p.root->source->Clip());
        EXPECT_EQ(p.Picture(), "play");
        EXPECT_EQ(p.Played(), 0);
    }

    // With a clip already playing: it plays on, where it was.
    p.http.ReplyBytes(address, testing::MakeMp3(3));
    p.Load();
    ASSERT_TRUE(p.root->isAudioLoad);
    const auto clip = p.root->source->Clip();
    // Half a second of playing at 30 frames a second. A clip restarted by the failed request would
    // be well short of the 0.5 s checked below.
    p.t.Step(15);
    p.http.ReplyError(address, "Could not resolve host");
    p.root->SetAudioMgn();
    p.t.Step(3);
    EXPECT_EQ(p.root->source->Clip(), clip);
    EXPECT_TRUE(p.root->source->IsPlaying());
    EXPECT_GT(p.root->audioTime, 0.5f);
    EXPECT_EQ(p.Picture(), "pause");
    EXPECT_GT(p.Bar(), 0);
}

TEST(LessonAudio, ANewDownloadReplacesTheClipAndTheLaterArrivalWins) {
    Player p;
    // Counts the requests, so that the handler can give the first a 2 s clip after 8 polls and the
    // second a 4 s clip after 2. The length then tells which download is on the source.
    int asked = 0;
    // The first download is slow, the second fast: the first one arrives last and stays.
    p.http.SetHandler([&asked](const HttpRequestSpec&) -> std::optional<FakeReply> {
        FakeReply reply;
        reply.body = testing::MakeMp3(asked == 0 ? 2.0f : 4.0f);
        reply.delayPolls = asked == 0 ? 8 : 2;
        ++asked;
        return reply;
    });
    p.root->SetAudioMgn();
    p.root->SetAudioMgn();
    // After 4 frames the second download is in and the first is not. The 8 that follow bring in
    // the first, which replaces the clip although it was asked for earlier.
    p.t.Step(4);
    ASSERT_TRUE(p.root->isAudioLoad);
    EXPECT_NEAR(p.root->audioDuration, 4, 0.3);
    p.t.Step(8);
    EXPECT_NEAR(p.root->audioDuration, 2, 0.3);
    EXPECT_TRUE(p.root->source->IsPlaying());
    // The replacing clip starts from its beginning and does not take over the time the other had
    // reached.
    EXPECT_LT(p.root->audioTime, 0.2f);
}

}  // namespace
}  // namespace quillora
