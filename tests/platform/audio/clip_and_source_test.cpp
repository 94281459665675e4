#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/sound_source.hpp"

namespace quillora {
namespace {

std::shared_ptr<AudioClip> Ramp(int frames, int channels, int rate) {
    auto clip = AudioClip::Create("ramp", frames, channels, rate);
    std::vector<float> values(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    clip->SetData(values, 0);
    return clip;
}

TEST(AudioClip, ShapeAndLength) {
    const auto clip = AudioClip::Create("RecordedSound", 20000, 1, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "RecordedSound");
    EXPECT_EQ(clip->Samples(), 20000);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->Frequency(), 8000);
    EXPECT_FLOAT_EQ(clip->Length(), 2.5f);
    EXPECT_EQ(clip->Data().size(), 20000u);
    EXPECT_EQ(clip->Data()[123], 0.0f);  // a new clip is silent
}

TEST(AudioClip, ShapesThatMakeNoSenseGiveNoClip) {
    struct Case {
        int frames, channels, rate;
        bool ok;
    };
    const Case cases[] = {{0, 1, 8000, true},        {1, 2, 44100, true},     {-1, 1, 8000, false},
                          {10, 0, 8000, false},      {10, 1, 0, false},       {10, -2, 8000, false},
                          {1 << 30, 4, 8000, false}, {4800000, 1, 8000, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(AudioClip::Create("x", c.frames, c.channels, c.rate) != nullptr, c.ok)
            << c.frames << " " << c.channels << " " << c.rate;
    }
}

TEST(AudioClip, OffsetsCountFramesAndTheEndReadsSilence) {
    const auto clip = Ramp(4, 2, 8000);  // values 0..7, two per frame
    std::vector<float> out(4, -1.0f);
    ASSERT_TRUE(clip->GetData(out, 1));
    EXPECT_EQ(out, (std::vector<float>{2, 3, 4, 5}));
    ASSERT_TRUE(clip->GetData(out, 3));
    EXPECT_EQ(out, (std::vector<float>{6, 7, 0, 0}));
    ASSERT_TRUE(clip->GetData(out, 4));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0}));
    out.assign(4, -1.0f);
    EXPECT_FALSE(clip->GetData(out, 5));
    EXPECT_FALSE(clip->GetData(out, -1));
    EXPECT_EQ(out, (std::vector<float>(4, -1.0f)));
}

TEST(AudioClip, WritesPastTheEndAreDropped) {
    const auto clip = AudioClip::Create("c", 3, 1, 8000);
    const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(clip->SetData(in, 1));
    EXPECT_EQ(std::vector<float>(clip->Data().begin(), clip->Data().end()),
              (std::vector<float>{0, 0.1f, 0.2f}));
    EXPECT_FALSE(clip->SetData(in, 4));
}

TEST(SoundSource, PlaysToTheEndOfItsClipAndStops) {
    NullAudioOutput output;
    auto source = output.NewSource();
    source->SetClip(AudioClip::Create("a", 8000, 1, 8000));  // 1 s
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    for (int i = 0; i < 15; ++i) output.Update(1.0f / 30);
    EXPECT_NEAR(source->Time(), 0.5f, 1e-4);
    EXPECT_EQ(source->TimeSamples(), 4000);
    for (int i = 0; i < 14; ++i) output.Update(1.0f / 30);
    EXPECT_TRUE(source->IsPlaying());
    output.Update(1.0f / 30);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0.0f);
}

TEST(SoundSource, PauseKeepsThePositionAndPlayResumes) {
    NullAudioOutput output;
    auto source = output.NewSource();
    source->SetClip(AudioClip::Create("a", 80000, 1, 8000));
    source->Play();
    for (int i = 0; i < 30; ++i) output.Update(1.0f / 30);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->IsPaused());
    for (int i = 0; i < 30; ++i) output.Update(1.0f / 30);
    EXPECT_NEAR(source->Time(), 1.0f, 1e-4);
    source->Play();
    output.Update(0.5f);
    EXPECT_NEAR(source->Time(), 1.5f, 1e-4);
}

TEST(SoundSource, PlayOnAPlayingSourceReplaysFromTheStart) {
    NullAudioOutput output;
    auto source = output.NewSource();
    source->SetClip(AudioClip::Create("a", 80000, 1, 8000));
    source->Play();
    output.Update(2.0f);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0.0f);
}

TEST(SoundSource, StopAndNewClipReturnToTheStart) {
    NullAudioOutput output;
    auto source = output.NewSource();
    source->SetClip(AudioClip::Create("a", 80000, 1, 8000));
    source->Play();
    output.Update(2.0f);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->IsPaused());
    EXPECT_EQ(source->Time(), 0.0f);
    source->Play();
    output.Update(2.0f);
    source->SetClip(AudioClip::Create("b", 80000, 1, 8000));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0.0f);
    EXPECT_EQ(source->Clip()->Name(), "b");
}

TEST(SoundSource, SeeksStayInsideTheClipAndKeepTheState) {
    auto source = SoundSource::Create();
    source->SetTime(3);  // no clip: nothing to seek in
    EXPECT_EQ(source->Time(), 0.0f);
    source->SetClip(AudioClip::Create("a", 84000, 1, 8000));  // 10.5 s
    source->SetTime(10);
    EXPECT_FLOAT_EQ(source->Time(), 10.0f);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    source->SetTime(-4);
    EXPECT_EQ(source->Time(), 0.0f);
    EXPECT_TRUE(source->IsPlaying());
    source->SetTimeSamples(1'000'000);
    EXPECT_EQ(source->TimeSamples(), 83999);
}

TEST(SoundSource, WithoutAClipOrWithAnEmptyOneNothingPlays) {
    auto source = SoundSource::Create();
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    source->SetClip(AudioClip::Create("empty", 0, 1, 8000));
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
}

TEST(NullAudioOutput, HoldsSourcesOnlyWeakly) {
    NullAudioOutput output;
    std::weak_ptr<SoundSource> weak;
    {
        auto source = output.NewSource();
        source->SetClip(AudioClip::Create("a", 8000, 1, 8000));
        source->Play();
        weak = source;
        EXPECT_EQ(output.Registered(), 1u);
    }
    EXPECT_TRUE(weak.expired());  // a destroyed source is none for everyone holding it weakly
    EXPECT_EQ(output.Registered(), 0u);
    output.Update(1.0f / 30);  // and the output steps over it
}

TEST(NullAudioOutput, RegisteringTwiceDoesNotDoubleTheSpeed) {
    NullAudioOutput output;
    auto source = output.NewSource();
    output.Register(source);
    source->SetClip(AudioClip::Create("a", 80000, 1, 8000));
    source->Play();
    output.Update(1.0f);
    EXPECT_NEAR(source->Time(), 1.0f, 1e-4);
}

TEST(NullAudioOutput, ClonedSourceTakesTheTemplatesClipButNotItsPlayback) {
    NullAudioOutput output;
    auto original = output.NewSource();
    original->SetClip(AudioClip::Create("row", 8000, 1, 8000));
    original->Play();
    output.Update(0.25f);
    auto copy = output.NewSource(original.get());
    EXPECT_EQ(copy->Clip(), original->Clip());
    EXPECT_FALSE(copy->IsPlaying());
    EXPECT_EQ(copy->Time(), 0.0f);
    EXPECT_EQ(output.Registered(), 2u);
}

}  // namespace
}  // namespace quillora
