// The slower model audio and the level meter, on synthetic sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/level_meter.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/time_stretch.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora {
namespace {

std::shared_ptr<AudioClip> Tone(double hz, double seconds, int rate, int channels = 1,
                                float amplitude = 0.5f) {
    const int frames = static_cast<int>(seconds * rate);
    auto clip = AudioClip::Create("tone", frames, channels, rate);
    std::vector<float> v(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i) {
        const float s = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
        for (int c = 0; c < channels; ++c) v[static_cast<std::size_t>(i * channels + c)] = s;
    }
    clip->SetData(v, 0);
    return clip;
}

// The tone's frequency from its rising zero crossings, over the middle of the clip.
double Frequency(const AudioClip& clip) {
    std::vector<float> v(static_cast<std::size_t>(clip.Samples() * clip.Channels()));
    clip.GetData(v, 0);
    const int ch = clip.Channels();
    const int from = clip.Samples() / 4, to = clip.Samples() * 3 / 4;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i) {
        if (v[static_cast<std::size_t>((i - 1) * ch)] < 0 && v[static_cast<std::size_t>(i * ch)] >= 0)
            ++crossings;
    }
    return crossings * clip.Frequency() / static_cast<double>(to - from);
}

TEST(TimeStretch, ASlowerClipIsLongerAndKeepsItsPitch) {
    struct Case {
        int rate;
        int channels;
        double speed;
    };
    for (const Case& c :
         {Case{16000, 1, 0.75}, Case{16000, 1, 0.5}, Case{22050, 1, 0.75}, Case{44100, 2, 0.5}}) {
        auto tone = Tone(220, 2.0, c.rate, c.channels);
        auto slow = StretchClip(tone, c.speed);
        ASSERT_TRUE(slow) << c.rate << " " << c.speed;
        EXPECT_EQ(slow->Channels(), c.channels);
        EXPECT_EQ(slow->Frequency(), c.rate);
        EXPECT_NEAR(slow->Length(), 2.0 / c.speed, 0.05 * 2.0 / c.speed) << c.rate << " " << c.speed;
        EXPECT_NEAR(Frequency(*slow), 220, 220 * 0.02) << "the pitch moved, " << c.rate << " " << c.speed;
    }
}

TEST(TimeStretch, SlicesGiveTheSameClipAsOneGoAndTheBudgetIsHeld) {
    auto tone = Tone(300, 3.0, 16000);
    TimeStretcher sliced(tone, 0.75);
    int slices = 0;
    while (!sliced.StretchSlice(std::chrono::microseconds(0))) ++slices;
    EXPECT_GT(slices, 5) << "a slice did all the work";
    auto a = sliced.TakeClip();
    auto b = StretchClip(tone, 0.75);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Samples(), b->Samples());
    std::vector<float> va(static_cast<std::size_t>(a->Samples())), vb(va.size());
    a->GetData(va, 0);
    b->GetData(vb, 0);
    EXPECT_EQ(va, vb);

    // A slowed clip is held in the clips' memory like a decoded one; one that does not fit is refused.
    auto budget = std::make_shared<ClipBudget>(1000);
    TimeStretcher refused(tone, 0.75, budget);
    refused.StretchAll();
    EXPECT_FALSE(refused.TakeClip());
    EXPECT_FALSE(refused.Error().empty());
    EXPECT_EQ(budget->Used(), 0u);
    auto roomy = std::make_shared<ClipBudget>(std::size_t{1} << 20);
    TimeStretcher kept(tone, 0.75, roomy);
    kept.StretchAll();
    auto clip = kept.TakeClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(roomy->Used(), static_cast<std::size_t>(clip->Samples()) * 2);
    clip.reset();
    EXPECT_EQ(roomy->Used(), 0u);

    for (double bad : {0.0, 0.1, 1.5, std::nan("")}) EXPECT_FALSE(StretchClip(tone, bad)) << bad;
    EXPECT_FALSE(StretchClip(nullptr, 0.75));
}

// The lesson keeps its clips as MP3 bytes and decodes them as they are read. The stretcher
// reads such a clip through a decoder of its own: the slowed clip is what the decoded samples
// give, and a player reading the same clip meanwhile reads what it would have read alone.
TEST(TimeStretch, AnMp3ClipIsSlowedWhileItPlaysAndNeitherReaderDisturbsTheOther) {
    constexpr int Rate = 44100;
    const std::vector<float> tone = testing::Sine(220, 3.0, Rate, 2);
    const auto encoded = DecodeMp3(testing::EncodeMp3(tone, 2, Rate, 128), "model");
    ASSERT_TRUE(encoded);
    ASSERT_LT(encoded->StorageBytes(), static_cast<std::size_t>(encoded->Samples()) * 2)
        << "not kept compressed";
    // The same samples as a plain clip, decoded whole.
    auto plain = AudioClip::Create("plain", encoded->Samples(), 2, Rate);
    std::vector<float> all(static_cast<std::size_t>(encoded->Samples() * 2));
    ASSERT_TRUE(AudioClip::OwnReader(encoded)->GetData(all, 0));
    plain->SetData(all, 0);

    TimeStretcher stretcher(encoded, 0.75);
    // A player's reads, a mixer block at a time, between the stretcher's slices.
    std::vector<float> played(all.size()), block(2 * 1024);
    int at = 0;
    int slices = 0;
    for (bool done = false; !done || at < encoded->Samples();) {
        if (!done) {
            done = stretcher.StretchSlice(std::chrono::microseconds(0));
            ++slices;
        }
        if (at >= encoded->Samples()) continue;
        ASSERT_TRUE(encoded->GetData(block, at));
        const std::size_t n = std::min(block.size(), played.size() - static_cast<std::size_t>(at) * 2);
        std::copy_n(block.begin(), n, played.begin() + static_cast<std::ptrdiff_t>(at) * 2);
        at += 1024;
    }
    EXPECT_GT(slices, 20) << "the reads were not interleaved";
    EXPECT_EQ(played, all) << "the player heard something else while the clip was slowed";
    auto fromMp3 = stretcher.TakeClip();
    auto fromPlain = StretchClip(plain, 0.75);
    ASSERT_TRUE(fromMp3 && fromPlain);
    ASSERT_EQ(fromMp3->Samples(), fromPlain->Samples());
    std::vector<float> a(static_cast<std::size_t>(fromMp3->Samples() * 2)), b(a.size());
    fromMp3->GetData(a, 0);
    fromPlain->GetData(b, 0);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(Frequency(*fromMp3), 220, 220 * 0.02);

    // Slowing a clip nobody plays leaves it as it was: its bytes only, no decoding state.
    const auto resting = DecodeMp3(testing::EncodeMp3(tone, 2, Rate, 128), "resting");
    ASSERT_TRUE(resting);
    const std::size_t before = resting->StorageBytes();
    ASSERT_TRUE(StretchClip(resting, 0.5));
    EXPECT_EQ(resting->StorageBytes(), before);
}

// A sentence's span of a lesson's slow reading, played as a clip of its own: the reading's own
// samples, read from its MP3 bytes as it plays, none kept.
TEST(ClipSpan, ASpanOfACompressedClipPlaysItsSamplesAndKeepsNone) {
    constexpr int Rate = 22050;
    const std::vector<float> tone = testing::Sine(330, 4.0, Rate);
    const auto reading = DecodeMp3(testing::EncodeMp3(tone, 1, Rate, 64), "slow");
    ASSERT_TRUE(reading);
    std::vector<float> whole(static_cast<std::size_t>(reading->Samples()));
    ASSERT_TRUE(AudioClip::OwnReader(reading)->GetData(whole, 0));
    const int begin = Rate, frames = Rate * 3 / 2;  // 1.0 s to 2.5 s
    const auto span = AudioClip::SpanOf(reading, begin, frames, "sentence 3 slow");
    ASSERT_TRUE(span);
    EXPECT_EQ(span->Samples(), frames);
    EXPECT_EQ(span->Frequency(), Rate);
    // What it holds is the reading's MP3 bytes (shared), not its own 16-bit samples.
    EXPECT_LT(span->StorageBytes(), static_cast<std::size_t>(frames) * 2) << "the span kept samples";
    std::vector<float> played(static_cast<std::size_t>(frames) + 100, 1.0f);
    ASSERT_TRUE(span->GetData(played, 0));
    // The decoder starts at the span (a seek), which may round a sample a step differently.
    float worst = 0;
    for (int i = 0; i < frames; ++i)
        worst = std::max(worst, std::fabs(played[static_cast<std::size_t>(i)] -
                                          whole[static_cast<std::size_t>(begin + i)]));
    EXPECT_LE(worst, 2.0f / 32768);
    EXPECT_TRUE(std::all_of(played.begin() + frames, played.end(), [](float v) { return v == 0; }))
        << "past its end a span is silence, not the reading's next sentence";
    // It can be slowed like any clip.
    ASSERT_TRUE(StretchClip(span, 0.5));
    for (const auto& [b, n] : std::vector<std::pair<int, int>>{
             {-1, 100}, {0, 0}, {reading->Samples() - 10, 11}, {reading->Samples(), 1}})
        EXPECT_FALSE(AudioClip::SpanOf(reading, b, n, "bad")) << b << " + " << n;
    EXPECT_FALSE(AudioClip::SpanOf(nullptr, 0, 10, "none"));
}

// A capture clip filled as a microphone would, and the meter updated each frame.
struct Capture {
    static constexpr int Rate = 16000;
    std::shared_ptr<AudioClip> clip = AudioClip::Create("capture", Rate * 10, 1, Rate);
    int position = 0;
    double now = 0;
    LevelMeter meter;
    Capture() { meter.Reset(0); }
    // `seconds` of a 200 Hz tone of `amplitude` (0: silence), a frame of 1/30 s at a time.
    void Feed(double seconds, float amplitude) {
        const int frames = static_cast<int>(seconds * 30);
        for (int f = 0; f < frames; ++f) {
            const int n = Rate / 30;
            std::vector<float> v(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                v[static_cast<std::size_t>(i)] =
                    amplitude *
                    static_cast<float>(std::sin(2 * std::numbers::pi * 200 * (position + i) / Rate));
            clip->SetData(v, position);
            position += n;
            now += 1.0 / 30;
            meter.Update(*clip, position, now);
        }
    }
};

TEST(LevelMeter, TheBarFollowsTheLevelAndThePeakIsHeldForASecond) {
    Capture c;
    c.Feed(0.5, 0.1f);  // RMS 0.0707: -23 dBFS
    EXPECT_NEAR(c.meter.LevelDbfs(), -23.0f, 0.5f);
    EXPECT_NEAR(c.meter.Level(), LevelMeter::BarFraction(-23.0f), 0.01f);
    EXPECT_FALSE(c.meter.TooQuiet());
    EXPECT_FALSE(c.meter.Clipping());
    c.Feed(0.2, 0.5f);
    const float loud = c.meter.Level();
    c.Feed(0.5, 0.05f);
    EXPECT_LT(c.meter.Level(), loud);
    EXPECT_FLOAT_EQ(c.meter.Peak(), loud) << "the peak was not held";
    c.Feed(0.6, 0.05f);
    EXPECT_FLOAT_EQ(c.meter.Peak(), c.meter.Level()) << "the peak was held past a second";
}

TEST(LevelMeter, SilenceFor1Point5SecondsIsTooQuietAndSpeechEndsIt) {
    struct Case {
        float amplitude;
        double seconds;
        bool tooQuiet;
    };
    // -45 dBFS is the line: RMS of a sine of amplitude a is a / sqrt(2).
    for (const Case& c : {Case{0, 1.4, false}, Case{0, 1.6, true}, Case{0.004f, 2.0, true},
                          Case{0.01f, 2.0, false}, Case{0.3f, 3.0, false}}) {
        Capture cap;
        cap.Feed(c.seconds, c.amplitude);
        EXPECT_EQ(cap.meter.TooQuiet(), c.tooQuiet) << c.amplitude << " for " << c.seconds << " s";
    }
    Capture cap;
    cap.Feed(2.0, 0);
    ASSERT_TRUE(cap.meter.TooQuiet());
    cap.Feed(0.2, 0.3f);
    EXPECT_FALSE(cap.meter.TooQuiet());
}

TEST(LevelMeter, ASampleAtFullScaleShowsClippingForASecond) {
    Capture c;
    c.Feed(0.5, 0.9f);
    EXPECT_FALSE(c.meter.Clipping()) << "loud is not clipped";
    c.Feed(0.2, 1.2f);  // past full scale, as a saturated input reads
    EXPECT_TRUE(c.meter.Clipping());
    c.Feed(0.8, 0.5f);
    EXPECT_TRUE(c.meter.Clipping()) << "the red went before a second";
    c.Feed(0.4, 0.5f);
    EXPECT_FALSE(c.meter.Clipping());

    // A single full-scale sample between two updates far apart is still seen.
    Capture far;
    std::vector<float> v(Capture::Rate, 0.1f);
    v[100] = -1.0f;
    far.clip->SetData(v, 0);
    far.meter.Update(*far.clip, Capture::Rate, 1.0);
    EXPECT_TRUE(far.meter.Clipping());
}

}  // namespace
}  // namespace quillora
