/*
 * Checks the sample store of a clip, the budget that clips draw on, the state of a playing source
 * and the output that moves it on. A clip is made first, handed to a source with `SetClip`,
 * started with `Play` and then advanced only by calls of `output.Update(seconds)`. No test waits
 * for real time or needs a sound device, so positions follow from the sum of the steps. Offsets
 * and lengths count frames, while buffers hold interleaved values, so with two channels frame 1
 * begins at value 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/audio_output.hpp"
#include "platform/audio/sound_source.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora {
namespace {

// Each value equals its own index, so a wrong offset shows in the numbers read back: with two
// channels, frame f starts with the value 2f. The values leave the range of real audio on purpose
// of the check and must come back unscaled.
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

// A clip of no frames is valid, but no channels or no rate is not. 1 << 30 frames of 4 channels
// make 2^32 values, more than a 32-bit count can hold, so the product must be checked without
// overflowing. 4800000 frames, ten minutes at 8 kHz, must still be accepted.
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

// Any offset from 0 up to and including the frame count reads, and the part of the buffer past the
// end is filled with zeros. At offset 3 of 4 only values 6 and 7 are left, so two zeros follow.
TEST(AudioClip, OffsetsCountFramesAndTheEndReadsSilence) {
    const auto clip = Ramp(4, 2, 8000);  // values 0..7, two per frame
    std::vector<float> out(4, -1.0f);
    ASSERT_TRUE(clip->GetData(out, 1));
    EXPECT_EQ(out, (std::vector<float>{2, 3, 4, 5}));
    ASSERT_TRUE(clip->GetData(out, 3));
    EXPECT_EQ(out, (std::vector<float>{6, 7, 0, 0}));
    ASSERT_TRUE(clip->GetData(out, 4));
    EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0}));
    // The buffer gets its marker values back first, so that the last check proves a refused read
    // writes nothing, not even silence.
    out.assign(4, -1.0f);
    EXPECT_FALSE(clip->GetData(out, 5));
    EXPECT_FALSE(clip->GetData(out, -1));
    EXPECT_EQ(out, (std::vector<float>(4, -1.0f)));
}

// From frame 1 of 3 there is room for two values, so 0.3 and 0.4 are dropped and the call still
// succeeds. An offset of 4 lies beyond the end and fails.
TEST(AudioClip, WritesPastTheEndAreDropped) {
    const auto clip = AudioClip::Create("c", 3, 1, 8000);
    const std::vector<float> in = {0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(clip->SetData(in, 1));
    EXPECT_EQ(std::vector<float>(clip->Data().begin(), clip->Data().end()),
              (std::vector<float>{0, 0.1f, 0.2f}));
    EXPECT_FALSE(clip->SetData(in, 4));
}

// The range asked for is cut down to the frames the clip has. First -2 with 3 frames means frames
// -2, -1 and 0, of which only frame 0 exists, so the cut holds {0, 1}; moving the start to 0 and
// keeping the length of 3 would be wrong. A range with nothing in it, or a negative length, gives
// an empty clip and not null, so a caller need not treat it apart.
TEST(AudioClip, ACutIsAClipOfItsOwnKeptWithinTheClip) {
    const auto clip = Ramp(6, 2, 8000);  // values 0..11, two per frame
    struct Case {
        long long first, frames;
        std::vector<float> values;
    };
    const Case cases[] = {
        {1, 2, {2, 3, 4, 5}}, {4, 10, {8, 9, 10, 11}},  // past the end: what the clip holds
        {-2, 3, {0, 1}},                                // before the start: from the start
        {6, 1, {}},           {9, 2, {}},
        {2, -1, {}},
    };
    for (const Case& c : cases) {
        const auto cut = clip->Cut("part", c.first, c.frames);
        ASSERT_TRUE(cut) << c.first << " " << c.frames;
        EXPECT_EQ(cut->Channels(), 2);
        EXPECT_EQ(cut->Frequency(), 8000);
        EXPECT_EQ(cut->Name(), "part");
        EXPECT_EQ(std::vector<float>(cut->Data().begin(), cut->Data().end()), c.values)
            << c.first << " " << c.frames;
    }
    // The cut holds its own samples: writing to it leaves the clip as it was.
    const auto cut = clip->Cut("part", 0, 1);
    cut->SetData(std::vector<float>{-1, -1}, 0);
    EXPECT_EQ(clip->Data()[0], 0.0f);
}

TEST(AudioClip, ACaptureClipHoldsMemoryOnlyForWhatWasWritten) {
    // Ten minutes at 8 kHz, as the microphone hands out: 19 MB of floats if zero-filled.
    const auto clip = AudioClip::Create("Microphone", 600 * 8000, 1, 8000);
    ASSERT_TRUE(clip);
    // The full length is reported from the start, but memory is taken by writes alone. The read
    // that follows has to make up silence for a frame that has no storage behind it.
    EXPECT_EQ(clip->StorageBytes(), 0u);
    std::vector<float> out(4, -1.0f);
    ASSERT_TRUE(clip->GetData(out, 123456));
    EXPECT_EQ(out, (std::vector<float>(4, 0.0f)));

    // Two seconds arrive a frame at a time, as capture fills it.
    std::vector<float> frame(8000 / 30);
    // A step is 8000 / 30 = 266 frames, so 60 steps write 15960 floats, or 63840 bytes. That
    // leaves growth in larger blocks plenty of room under the 1 MiB bound, while the zero-filled
    // clip would be far over it.
    int at = 0;
    for (int i = 0; i < 60; ++i) {
        for (std::size_t k = 0; k < frame.size(); ++k)
            frame[k] = static_cast<float>(at + static_cast<int>(k)) / 1e6f;
        ASSERT_TRUE(clip->SetData(frame, at));
        at += static_cast<int>(frame.size());
    }
    EXPECT_GE(clip->StorageBytes(), static_cast<std::size_t>(at) * sizeof(float));
    EXPECT_LT(clip->StorageBytes(), std::size_t{1} << 20) << "grown far beyond what was written";
    // Ten frames more than were written are read, so the check also covers the border between
    // stored samples and silence.
    std::vector<float> back(static_cast<std::size_t>(at) + 10, -1.0f);
    ASSERT_TRUE(clip->GetData(back, 0));
    for (int i = 0; i < at; ++i)
        ASSERT_EQ(back[static_cast<std::size_t>(i)], static_cast<float>(i) / 1e6f) << i;
    EXPECT_EQ(back[static_cast<std::size_t>(at)], 0.0f);
    // A write further on leaves silence in between; all of it reads as the whole clip.
    ASSERT_TRUE(clip->SetData(std::vector<float>{0.5f}, 100000));
    // `Data()` shows the clip in its full length, 4800000 values, with the unwritten ones as
    // zeros. It comes after the size checks because it asks for the whole clip, not just the
    // written part.
    const auto all = clip->Data();
    ASSERT_EQ(all.size(), 600u * 8000u);
    EXPECT_EQ(all[static_cast<std::size_t>(at) - 1], static_cast<float>(at - 1) / 1e6f);
    EXPECT_EQ(all[99999], 0.0f);
    EXPECT_EQ(all[100000], 0.5f);
    EXPECT_EQ(all.back(), 0.0f);
}

// A 16-bit value is divided by 32768: 16384 reads as 0.5 and -32768 as exactly -1, while 32767
// stays just below 1. The six values are three frames of two channels, so a read from frame 1
// gives four values and then two zeros.
TEST(AudioClip, ADecodedClipKeepsSixteenBitValuesAndReadsThemAsFloats) {
    auto values = std::make_unique<std::int16_t[]>(6);
    const std::int16_t raw[6] = {0, 16384, -32768, 32767, -1, 8};
    std::copy(raw, raw + 6, values.get());
    const auto clip = AudioClip::FromPcm16("s", std::move(values), 3, 2, 16000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 3);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->StorageBytes(), 6 * sizeof(std::int16_t));
    std::vector<float> out(6, -2.0f);
    ASSERT_TRUE(clip->GetData(out, 1));
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 32767.0f / 32768, -1.0f / 32768, 8.0f / 32768, 0, 0}));
    // Writing into it keeps every other value.
    ASSERT_TRUE(clip->SetData(std::vector<float>{0.25f}, 2));
    EXPECT_EQ(std::vector<float>(clip->Data().begin(), clip->Data().end()),
              (std::vector<float>{0, 0.5f, -1.0f, 32767.0f / 32768, 0.25f, 8.0f / 32768}));
    EXPECT_EQ(AudioClip::FromPcm16("no values", nullptr, 3, 1, 8000), nullptr);
}

// `Take` gives a holder or null and never a smaller share: with 600 of 1000 used, 401 is refused
// and 400 fits exactly. Dropping the holder is what returns the share; there is no call for it.
TEST(ClipBudget, SharesComeOutOfTheLimitAndGoBackWithTheirHolders) {
    ClipBudget budget(1000);
    auto a = budget.Take(600);
    ASSERT_TRUE(a);
    EXPECT_EQ(budget.Used(), 600u);
    EXPECT_EQ(budget.Take(401), nullptr) << "more than is left";
    auto b = budget.Take(400);
    ASSERT_TRUE(b);
    EXPECT_EQ(budget.Take(1), nullptr);
    // A clip holding a share keeps it until the clip goes, wherever that happens.
    auto clip = AudioClip::FromPcm16("held", std::make_unique<std::int16_t[]>(1), 1, 1, 8000, std::move(a));
    EXPECT_EQ(budget.Used(), 1000u);
    clip.reset();
    EXPECT_EQ(budget.Used(), 400u);
    b.reset();
    EXPECT_EQ(budget.Used(), 0u);
    EXPECT_EQ(budget.Take(1001), nullptr);
    EXPECT_TRUE(budget.Take(1000));
}

// Fifteen steps of 1/30 s are half a second, 4000 frames at 8 kHz. After 29 steps the source still
// plays, and the 30th reaches the end. A source that ends goes back to 0 and does not stay at its
// last frame.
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

// A compressed clip that counts its reads and rests.
struct CountingDecoder : ClipDecoder {
    // Not owned: the counter belongs to the test and must outlive the decoder. In the test it is
    // declared before the clip, so it is destroyed after it.
    int* rests;
    explicit CountingDecoder(int* r) : rests(r) {}
    // The position is ignored, as the sound is the same everywhere; 16384 / 32768 gives the 0.5
    // that the test expects to read.
    std::size_t Read(std::int16_t* out, std::size_t frames, std::size_t) override {
        std::fill_n(out, frames, std::int16_t{16384});
        return frames;
    }
    void Rest() override { ++*rests; }
    std::size_t StorageBytes() const override { return 10; }
};

// `Rest` must come once for each way of finishing: stop, end of clip, replacement. Pausing must
// not call it, because playback is about to go on from the same place and the decoder would have
// to find it again.
TEST(SoundSource, ASourceThatStopsEndsOrChangesClipLetsItsCompressedClipRest) {
    int rests = 0;
    const auto clip = AudioClip::FromEncoded("c", std::make_unique<CountingDecoder>(&rests), 8000, 1, 8000);
    ASSERT_TRUE(clip);
    std::vector<float> out(4);
    ASSERT_TRUE(clip->GetData(out, 100));
    EXPECT_EQ(out, std::vector<float>(4, 0.5f)) << "read through the decoder";
    NullAudioOutput output;
    auto source = output.NewSource();
    source->SetClip(clip);
    source->Play();
    source->Pause();
    EXPECT_EQ(rests, 0) << "a paused source goes on from where it is";
    source->Stop();
    EXPECT_EQ(rests, 1);
    source->Play();
    // One second is 30 steps; the 31st makes sure the end is passed even if the sum of the float
    // steps falls a little short.
    for (int i = 0; i < 31; ++i) output.Update(1.0f / 30);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(rests, 2) << "played to its end";
    // The source had already stopped by itself, and replacing its clip still lets the old one rest
    // again. `Rest` therefore has to bear being called on a clip already at rest.
    source->SetClip(AudioClip::Create("other", 10, 1, 8000));
    EXPECT_EQ(rests, 3) << "replaced";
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
    // A second of updates passes while the source is paused and must not count: the position stays
    // at 1.0 s, and the half second after `Play` makes it 1.5 s.
    for (int i = 0; i < 30; ++i) output.Update(1.0f / 30);
    EXPECT_NEAR(source->Time(), 1.0f, 1e-4);
    source->Play();
    output.Update(0.5f);
    EXPECT_NEAR(source->Time(), 1.5f, 1e-4);
}

// `Play` depends on the state: a paused source goes on from its position, but one that is playing
// starts over at 0. A caller who only wants it to be playing must ask `IsPlaying()` first.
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

// A new clip ends playback as `Stop` does; the source does not carry on with the new sound until
// `Play` is called again.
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

// Seeking changes the position alone, so a stopped source stays stopped and a playing one goes on.
// Times before the start become 0, and those past the end become the last frame, 84000 - 1 =
// 83999, not the end itself.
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

// A clip of no frames can be created, so `Play` has to check the length as well as the presence of
// a clip.
TEST(SoundSource, WithoutAClipOrWithAnEmptyOneNothingPlays) {
    auto source = SoundSource::Create();
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    source->SetClip(AudioClip::Create("empty", 0, 1, 8000));
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
}

// `source` is the only owner, so it goes at the end of the block even though it is playing. If the
// output held it strongly, a sound would outlive the object that started it.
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

// `NewSource` has registered the source already. A second entry in the output would advance it
// twice for each update, to 2.0 s instead of 1.0 s.
TEST(NullAudioOutput, RegisteringTwiceDoesNotDoubleTheSpeed) {
    NullAudioOutput output;
    auto source = output.NewSource();
    output.Register(source);
    source->SetClip(AudioClip::Create("a", 80000, 1, 8000));
    source->Play();
    output.Update(1.0f);
    EXPECT_NEAR(source->Time(), 1.0f, 1e-4);
}

// Original and copy share one clip object, not two equal ones. The copy begins stopped at 0 though
// its template is playing at 0.25 s, and it is registered as a source of its own.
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
