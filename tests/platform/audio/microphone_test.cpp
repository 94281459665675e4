/*
 * Drives the file-backed and the absent microphone with a hand-stepped clock, then checks the
 * resampling and channel mixing helpers on their own. A test calls Start to get a clip, steps the
 * clock so that Update copies the audio due by then, and compares Position with what the clip
 * holds. The clip stays readable through its own handle after End. Most recording tests use
 * numbered samples that are never zero, so a zero in the clip means that nothing was written
 * there.
 */
#include "platform/audio/microphone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/audio/resample.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora {
namespace {

using testing::MakeWav;
using testing::Sine;
using testing::WavFormat;

// Distinct values at 8000 Hz so every sample's place can be checked.
WavData Numbered(int frames, int rate = 8000) {
    WavData wav;
    wav.frequency = rate;
    wav.channels = 1;
    // The added 0.0005 keeps the first value, and those that follow it, above zero. FilledPrefix
    // depends on this, because it takes an exact 0.0 as the end of the written part.
    for (int i = 0; i < frames; ++i) wav.samples.push_back(static_cast<float>(i % 1000) / 1000.0f + 0.0005f);
    return wav;
}

// Frames of 1/30 s on a clock that starts at 0, like the engine's.
struct Clock {
    // Time is derived from a whole frame count rather than summed, so rounding does not build up:
    // 30 frames give exactly 1.0 s.
    int frame = 0;
    double Now() const { return frame / 30.0; }
    void Step(Microphone& mic, int frames) {
        for (int i = 0; i < frames; ++i) {
            // The frame advances before Update, so the first Update after a Start already sees
            // 1/30 s gone by.
            ++frame;
            mic.Update(Now());
        }
    }
};

// Counts the samples before the first exact zero. It gives the written length only for clips that
// start out silent and are filled with values that are never zero, such as those of Numbered.
int FilledPrefix(const AudioClip& clip) {
    int n = 0;
    for (const float v : clip.Data()) {
        if (v == 0.0f) break;
        ++n;
    }
    return n;
}

TEST(WavFileMicrophone, FillsTheCaptureClipAsTheClockAdvances) {
    const WavData file = Numbered(8000 * 5);
    WavFileMicrophone mic(file);
    Clock clock;
    // Moves the clock to 7/30 s before Start, so a microphone that measured from the clock's zero
    // would begin too far into the file.
    clock.Step(mic, 7);
    ASSERT_TRUE(mic.Available());
    const auto clip = mic.Start(false, 600, 8000);
    ASSERT_TRUE(clip);
    // The clip has its full size at once: 600 s at 8000 Hz is 4,800,000 samples.
    EXPECT_EQ(clip->Samples(), 4'800'000);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->Frequency(), 8000);
    EXPECT_TRUE(mic.IsRecording());
    // Start itself copies nothing; the first samples arrive with the next Update.
    EXPECT_EQ(FilledPrefix(*clip), 0);

    clock.Step(mic, 30);  // one second after Start
    EXPECT_EQ(mic.Position(), 8000);
    EXPECT_EQ(FilledPrefix(*clip), 8000);
    clock.Step(mic, 45);  // 2.5 s
    // 45 more frames are 1.5 s, or 12000 samples, on top of the first 8000.
    EXPECT_EQ(mic.Position(), 20000);
    EXPECT_EQ(FilledPrefix(*clip), 20000);
    // Sample-exact: the file from its beginning, whatever the clock stood at when Start came.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(clip->Data()[static_cast<std::size_t>(i)], file.samples[static_cast<std::size_t>(i)]) << i;

    mic.End();
    EXPECT_FALSE(mic.IsRecording());
    clock.Step(mic, 30);
    EXPECT_EQ(FilledPrefix(*clip), 20000);  // nothing more after End
}

TEST(WavFileMicrophone, StopsAtTheFilesEndWithSilenceAfter) {
    WavFileMicrophone mic(Numbered(8000));  // 1 s of audio
    Clock clock;
    const auto clip = mic.Start(false, 600, 8000);
    clock.Step(mic, 90);
    EXPECT_TRUE(mic.IsRecording());  // the device keeps recording, now silence
    // Position follows the clock and not the file: 90 frames are 3 s, hence 24000, though the file
    // gave only 8000 samples.
    EXPECT_EQ(mic.Position(), 24000);
    EXPECT_EQ(FilledPrefix(*clip), 8000);
    EXPECT_EQ(testing::Peak({clip->Data().begin(), clip->Data().end()}, 8000), 0.0f);
}

TEST(WavFileMicrophone, StopsAtTheClipsEndWithoutLooping) {
    WavFileMicrophone mic(Numbered(8000 * 5));
    Clock clock;
    // The 2 s clip is shorter than the 5 s file, so here the clip is what ends the recording, at
    // 16000 samples.
    const auto clip = mic.Start(false, 2, 8000);
    clock.Step(mic, 90);
    EXPECT_EQ(mic.Position(), 16000);
    // Without looping a full clip ends the recording by itself, with no call to End.
    EXPECT_FALSE(mic.IsRecording());
    EXPECT_EQ(FilledPrefix(*clip), 16000);
    // A numbered sample depends only on its index, so a shorter numbered file gives the same
    // expected value.
    EXPECT_EQ(clip->Data()[15999], Numbered(16000).samples[15999]);
}

TEST(WavFileMicrophone, LoopingWritesOverTheClipFromItsStart) {
    WavFileMicrophone mic(Numbered(8000 * 5));
    Clock clock;
    const auto clip = mic.Start(true, 1, 8000);
    clock.Step(mic, 45);  // 1.5 s into a 1 s clip
    EXPECT_TRUE(mic.IsRecording());
    // 1.5 s is 12000 samples; less one full clip of 8000 that leaves the write position at 4000.
    EXPECT_EQ(mic.Position(), 4000);
    const WavData file = Numbered(8000 * 5);
    // Positions 0 to 3999 now hold the second pass, file samples 8000 to 11999, while position
    // 4000 still holds the first pass.
    EXPECT_EQ(clip->Data()[0], file.samples[8000]);
    EXPECT_EQ(clip->Data()[3999], file.samples[11999]);
    EXPECT_EQ(clip->Data()[4000], file.samples[4000]);
}

TEST(WavFileMicrophone, ANewStartBeginsTheFileAgainInAFreshClip) {
    const WavData file = Numbered(8000 * 5);
    WavFileMicrophone mic(file);
    Clock clock;
    const auto first = mic.Start(false, 600, 8000);
    clock.Step(mic, 30);
    mic.End();
    clock.Step(mic, 10);
    const auto second = mic.Start(false, 600, 8000);
    // A recording must not reuse the earlier clip, since a caller may still hold it.
    EXPECT_NE(first, second);
    clock.Step(mic, 15);
    EXPECT_EQ(FilledPrefix(*second), 4000);
    EXPECT_EQ(second->Data()[0], file.samples[0]);
    // The first clip keeps its one second: neither the second Start nor the later updates touch
    // it.
    EXPECT_EQ(FilledPrefix(*first), 8000);
}

TEST(WavFileMicrophone, OtherRatesAndStereoAreConvertedToTheCaptureRate) {
    struct Case {
        int rate, channels;
    };
    // The 8000 Hz stereo case needs mixing but no change of rate; the mono cases need only the
    // change of rate.
    const Case cases[] = {{16000, 1}, {44100, 2}, {48000, 2}, {22050, 1}, {8000, 2}};
    for (const Case& c : cases) {
        WavData wav;
        wav.frequency = c.rate;
        wav.channels = c.channels;
        wav.samples = Sine(300, 2.0, c.rate, c.channels, 0.6f);
        WavFileMicrophone mic(std::move(wav));
        Clock clock;
        const auto clip = mic.Start(false, 600, 8000);
        clock.Step(mic, 90);  // 3 s: past the 2 s file
        // Copies the first 3 s at the capture rate, which takes in the 2 s of tone and a second of
        // silence.
        const std::vector<float> values(clip->Data().begin(), clip->Data().begin() + 24000);
        // The file lasts 2 s at any rate; the tone keeps its pitch; mono is the channels' mean.
        const std::vector<float> spoken(values.begin() + 100, values.begin() + 15900);
        EXPECT_NEAR(testing::ToneHz(spoken, 1, 8000), 300.0, 2.0) << c.rate;
        // Stereo is expected to mix down to 0.6 * 0.75 = 0.45, while mono keeps its 0.6.
        const float expectedPeak = c.channels == 2 ? 0.6f * 0.75f : 0.6f;
        EXPECT_NEAR(testing::Peak(spoken), expectedPeak, 0.02f) << c.rate;
        // The tone ends at 2 * 8000 = 16000; starting at 16001 leaves one sample for rounding of
        // the converted length.
        EXPECT_EQ(testing::Peak(values, 16001), 0.0f) << c.rate;
        // The last 200 samples before the end must still carry sound, so a conversion that cuts
        // the file short fails here.
        EXPECT_GT(testing::Peak(values, 15800, 16000), 0.1f) << c.rate;
    }
}

TEST(WavFileMicrophone, ReadsAFileAndReportsAnUnreadableOne) {
    // The process id in the name keeps test runs going on at the same time from writing to one
    // file.
    const auto path =
        std::filesystem::temp_directory_path() / ("quillora-mic-" + std::to_string(::getpid()) + ".wav");
    {
        const std::vector<std::uint8_t> bytes = MakeWav(Sine(200, 1.0, 8000), 1, 8000, WavFormat::Pcm16);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the microphone opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    WavFileMicrophone mic(path);
    EXPECT_TRUE(mic.Available()) << mic.Error();
    Clock clock;
    const auto clip = mic.Start(false, 600, 8000);
    clock.Step(mic, 30);
    EXPECT_NEAR(testing::Peak({clip->Data().begin(), clip->Data().begin() + 8000}), 0.5f, 0.01f);
    std::filesystem::remove(path);

    // The same path was removed just above, which makes it a file that cannot be read.
    WavFileMicrophone missing(path);
    EXPECT_FALSE(missing.Available());
    EXPECT_NE(missing.Error().find(path.filename().string()), std::string::npos);
    Clock fresh;
    const auto silent = missing.Start(false, 600, 8000);
    ASSERT_TRUE(silent);
    fresh.Step(missing, 30);
    // Even without a file the recording runs on the clock, so callers that wait for Position to
    // advance do not hang.
    EXPECT_EQ(missing.Position(), 8000);
    EXPECT_EQ(testing::Peak({silent->Data().begin(), silent->Data().end()}), 0.0f);
}

TEST(NoMicrophone, GivesASilentClipOfTheAskedSize) {
    NoMicrophone mic;
    EXPECT_FALSE(mic.Available());
    Clock clock;
    const auto clip = mic.Start(false, 600, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 4'800'000);
    // Available is false, yet Start still counts as recording: callers get silence instead of a
    // special case.
    EXPECT_TRUE(mic.IsRecording());
    clock.Step(mic, 30);
    EXPECT_EQ(mic.Position(), 8000);
    EXPECT_EQ(testing::Peak({clip->Data().begin(), clip->Data().end()}), 0.0f);
    mic.End();
    EXPECT_FALSE(mic.IsRecording());
}

TEST(Microphone, SizesThatMakeNoSenseGiveNoClip) {
    NoMicrophone mic;
    EXPECT_EQ(mic.Start(false, 0, 8000), nullptr);
    EXPECT_EQ(mic.Start(false, 600, 0), nullptr);
    EXPECT_EQ(mic.Start(false, -1, 8000), nullptr);
    // 2^20 seconds at 2^20 Hz would be 2^40 samples, more than a 32-bit count holds, so the
    // product has to be checked without overflowing.
    EXPECT_EQ(mic.Start(false, 1 << 20, 1 << 20), nullptr);
    EXPECT_FALSE(mic.IsRecording());
}

TEST(Resample, KeepsLengthAndToneAndFiltersWhatTheNewRateCannotHold) {
    const std::vector<float> low = Sine(440, 1.0, 48000);
    const std::vector<float> down = Resample(low, 48000, 8000);
    ASSERT_EQ(down.size(), 8000u);
    EXPECT_NEAR(testing::ToneHz(down, 1, 8000), 440.0, 1.0);
    // The first and last 100 samples are left out, as near the ends the filter reaches past the
    // input and the level is not steady.
    EXPECT_NEAR(testing::Peak(down, 100, 7900), 0.5f, 0.01f);
    // 6 kHz cannot exist at 8000 Hz: it must not come back folded to 2 kHz.
    const std::vector<float> high = Sine(6000, 1.0, 48000);
    EXPECT_LT(testing::Peak(Resample(high, 48000, 8000), 100, 7900), 0.02f);
    // The length is rounded down: 48000 * 8000 / 44100 is 8707.48, so 8707 samples.
    EXPECT_EQ(Resample(low, 44100, 8000).size(), static_cast<std::size_t>(48000LL * 8000 / 44100));
    EXPECT_EQ(Resample(low, 8000, 16000).size(), 96000u);
    // Equal rates must return the input bit for bit, with no filtering.
    EXPECT_EQ(Resample(low, 8000, 8000), low);
}

TEST(Resample, RatesThatShareNoFactorGiveTheSameTone) {
    // 44101 Hz has 8000 phases towards 8000 Hz; a 1 MHz to 8001 Hz filter is too large to
    // tabulate and is computed tap by tap.
    const std::pair<int, int> rates[] = {{44101, 8000}, {1'000'000, 8001}};
    for (const auto& [from, to] : rates) {
        const std::vector<float> out = Resample(Sine(440, 0.25, from), from, to);
        // The quarter second is cut to whole samples first: 44101 / 4 is 11025, and 11025 * 8000 /
        // 44101 rounds down to 1999.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(static_cast<std::int64_t>(from / 4) * to / from))
            << from;
        EXPECT_NEAR(testing::ToneHz(out, 1, to), 440.0, 3.0) << from;
        EXPECT_NEAR(testing::Peak(out, 100, out.size() - 100), 0.5f, 0.01f) << from;
    }
}

TEST(Resample, MixToMonoAveragesTheChannels) {
    // The frames are interleaved pairs: (1 + 0) / 2 = 0.5, (0.5 - 0.5) / 2 = 0 and (0.2 + 0.4) / 2
    // = 0.3.
    EXPECT_EQ(MixToMono(std::vector<float>{1, 0, 0.5f, -0.5f, 0.2f, 0.4f}, 2),
              (std::vector<float>{0.5f, 0, 0.3f}));
    EXPECT_EQ(MixToMono(std::vector<float>{1, 2, 3}, 1), (std::vector<float>{1, 2, 3}));
}

}  // namespace
}  // namespace quillora
