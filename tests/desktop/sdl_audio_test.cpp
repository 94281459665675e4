/*
 * Checks the sound code in two layers. The AudioMix tests call the mixer directly with small clips
 * and compare the output buffers number by number, with no device involved. The SdlAudioDriver
 * tests start SDL's disk or dummy driver and run the real output and microphone, using files in
 * place of hardware and waiting with a deadline, as the device works on its own schedule. The two
 * tests without a fixture need SDL audio to be shut down, so the fixture's TearDown matters to
 * them too.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "desktop/sdl_audio_output.hpp"
#include "desktop/sdl_microphone.hpp"
#include "platform/core/log.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using namespace std::chrono_literals;

class AudioMix : public ::testing::Test {
protected:
    // Each test gets a new mixer, while successive Mix calls within one test share it; the tests
    // of joined buffers rely on that.
    AudioMixer mixer;
};

// Makes a source that is already playing from its first sample. The samples are interleaved, so
// the clip length in frames is their number divided by the channels: four values in two channels
// make two frames.
std::shared_ptr<SoundSource> Playing(std::vector<float> samples, int channels, int rate) {
    auto clip = AudioClip::Create("test", static_cast<int>(samples.size()) / channels, channels, rate);
    clip->SetData(samples, 0);
    auto source = SoundSource::Create();
    source->SetClip(clip);
    source->Play();
    return source;
}

TEST_F(AudioMix, MonoClipIsResampledToEveryChannelAndTheSourceMovesOn) {
    // 8 kHz ramp into 16 kHz stereo: every second output frame lies between two samples.
    auto source = Playing({0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, 1, 8000);
    std::vector<float> out(std::size_t{8} * 2, 0.0f);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {source};
    mixer.Mix(sources, out, 2, 16000);
    for (std::size_t f = 0; f < 8; ++f) {
        // Between two samples the value is interpolated: output frame 3 lies at clip position 1.5,
        // halfway between 0.1 and 0.2, which gives 0.15 = 0.05 * 3.
        EXPECT_NEAR(out[2 * f], 0.05f * static_cast<float>(f), 1e-5) << "frame " << f;
        EXPECT_FLOAT_EQ(out[2 * f], out[2 * f + 1]);
    }
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->TimeSamples(), 4);  // 8 frames at 16 kHz are 4 samples at 8 kHz
    std::vector<float> next(std::size_t{2} * 2, 0.0f);
    mixer.Mix(sources, next, 2, 16000);
    EXPECT_NEAR(next[0], 0.4f, 1e-5) << "the next buffer goes on where the last one stopped";
}

// Sample i has the value i / n, so a value heard tells the position it came from: in a ramp of
// 100, 0.5 is sample 50.
std::vector<float> Ramp(int n) {
    std::vector<float> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        r[static_cast<std::size_t>(i)] = static_cast<float>(i) / static_cast<float>(n);
    return r;
}

TEST_F(AudioMix, BuffersJoinSampleForSampleWhateverTheirSizes) {
    // 8 kHz into 48 kHz: each sample spans six output frames, and buffers cut anywhere.
    auto split = Playing(Ramp(100), 1, 8000);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {split};
    std::vector<float> joined;
    // The sizes add up to 48 output frames, or 8 clip samples. The first cut falls at 7 / 6 of a
    // sample, so a mixer that resumed at whole samples would differ from the single long buffer.
    for (std::size_t size : {7u, 11u, 1u, 29u}) {
        std::vector<float> out(size, 0.0f);
        mixer.Mix(sources, out, 1, 48000);
        joined.insert(joined.end(), out.begin(), out.end());
    }
    // A second mixer and a second source keep the reference free of what the split run has left
    // behind.
    AudioMixer fresh;
    auto whole = Playing(Ramp(100), 1, 8000);
    const std::array<std::shared_ptr<SoundSource>, 1> wholeSources = {whole};
    std::vector<float> once(joined.size(), 0.0f);
    fresh.Mix(wholeSources, once, 1, 48000);
    ASSERT_EQ(joined.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_FLOAT_EQ(joined[i], once[i]) << "frame " << i;
    EXPECT_EQ(split->TimeSamples(), whole->TimeSamples());
}

TEST_F(AudioMix, ALongClipJoinsSampleForSampleFarIntoIt) {
    // Past about 256 s a position in float seconds is off by more than half a frame at 44.1 kHz;
    // the mix must still pick up each buffer exactly where the last one ended.
    constexpr int rate = 44100;
    constexpr int seconds = 292;
    std::vector<float> samples(static_cast<std::size_t>(rate) * seconds);
    // Neighbouring samples differ by about 0.001, so even half a frame of drift gives an error
    // near 0.0005, far above the 1e-5 allowed below.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 997) / 997.0f;
    // The first call copies the samples and the second moves them, so the two must stay in this
    // order.
    auto split = Playing(samples, 1, rate);
    auto whole = Playing(std::move(samples), 1, rate);
    // Starts at 290 s of 292. The 40 rounds of 861 frames are 34440 frames, about 0.72 s at 48
    // kHz, so neither source reaches the end of its clip.
    split->SetTimeSamples(290 * rate);
    whole->SetTimeSamples(290 * rate);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {split};
    std::vector<float> joined;
    for (int round = 0; round < 40; ++round) {
        for (std::size_t size : {7u, 11u, 1u, 29u, 480u, 333u}) {
            std::vector<float> out(size, 0.0f);
            mixer.Mix(sources, out, 1, 48000);
            joined.insert(joined.end(), out.begin(), out.end());
        }
    }
    AudioMixer fresh;
    const std::array<std::shared_ptr<SoundSource>, 1> wholeSources = {whole};
    std::vector<float> once(joined.size(), 0.0f);
    fresh.Mix(wholeSources, once, 1, 48000);
    int deviations = 0;
    for (std::size_t i = 0; i < once.size(); ++i) {
        // The count goes up only for a frame that is off, and just the first five are printed, so
        // a systematic shift does not flood the output with thousands of lines.
        if (std::fabs(joined[i] - once[i]) > 1e-5f && ++deviations <= 5)
            ADD_FAILURE() << "frame " << i << ": " << joined[i] << " vs " << once[i];
    }
    EXPECT_EQ(deviations, 0);
    EXPECT_EQ(split->TimeSamples(), whole->TimeSamples());
}

TEST_F(AudioMix, ASeekOrAReplayBetweenBuffersIsFollowed) {
    auto source = Playing(Ramp(100), 1, 8000);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {source};
    std::vector<float> out(4, 0.0f);
    mixer.Mix(sources, out, 1, 8000);
    EXPECT_FLOAT_EQ(out[3], 0.03f);
    // The first buffer left the source at sample 4. The mixer must take up the new position and
    // not go on from where it stopped itself.
    source->SetTimeSamples(50);
    std::vector<float> afterSeek(2, 0.0f);
    mixer.Mix(sources, afterSeek, 1, 8000);
    EXPECT_FLOAT_EQ(afterSeek[0], 0.50f);
    EXPECT_FLOAT_EQ(afterSeek[1], 0.51f);
    source->Play();  // playing again starts over
    std::vector<float> replay(1, 0.0f);
    mixer.Mix(sources, replay, 1, 8000);
    EXPECT_FLOAT_EQ(replay[0], 0.0f);
    EXPECT_EQ(source->TimeSamples(), 1);
}

TEST_F(AudioMix, SourcesAddUpAndTheSumIsLimited) {
    auto a = Playing({0.25f, 0.25f, 0.9f, -0.9f}, 1, 8000);
    auto b = Playing({0.5f, -0.5f, 0.9f, -0.9f}, 1, 8000);
    std::vector<float> out(4, 0.0f);
    // The first two frames give plain sums, such as 0.25 - 0.5 = -0.25. In the last two 0.9 + 0.9
    // = 1.8 is beyond full scale and is held at 1, and likewise at -1 below.
    const std::array<std::shared_ptr<SoundSource>, 2> sources = {a, b};
    mixer.Mix(sources, out, 1, 8000);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[1], -0.25f);
    EXPECT_FLOAT_EQ(out[2], 1.0f);
    EXPECT_FLOAT_EQ(out[3], -1.0f);
}

// The clip is half as long as the buffer: the remaining three frames keep their zeros, and the
// source stops and goes back to position 0.
TEST_F(AudioMix, ASourceThatEndsStopsAndLeavesSilence) {
    auto source = Playing({0.5f, 0.5f, 0.5f}, 1, 8000);
    std::vector<float> out(6, 0.0f);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {source};
    mixer.Mix(sources, out, 1, 8000);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0, 0, 0}));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->TimeSamples(), 0);
}

TEST_F(AudioMix, PausedAndStoppedSourcesAreSilent) {
    auto paused = Playing({0.5f, 0.5f}, 1, 8000);
    paused->Pause();
    auto stopped = Playing({0.5f, 0.5f}, 1, 8000);
    stopped->Stop();
    std::vector<float> out(2, 0.0f);
    // The null entry is part of the check: Mix has to pass over it.
    const std::array<std::shared_ptr<SoundSource>, 3> sources = {paused, stopped, nullptr};
    mixer.Mix(sources, out, 1, 8000);
    EXPECT_EQ(out, (std::vector<float>{0, 0}));
    EXPECT_EQ(paused->TimeSamples(), 0);
}

TEST_F(AudioMix, StereoClipKeepsItsChannels) {
    auto source = Playing({0.1f, -0.1f, 0.2f, -0.2f}, 2, 8000);
    std::vector<float> out(4, 0.0f);
    const std::array<std::shared_ptr<SoundSource>, 1> sources = {source};
    mixer.Mix(sources, out, 2, 8000);
    EXPECT_EQ(out, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f}));
}

// SDL's audio with one driver, for one test.
class SdlAudioDriver : public ::testing::Test {
protected:
    // The driver is chosen when the audio subsystem starts, so the variable is set first.
    // Variables for the disk driver's files are likewise set by the tests before they call this.
    void Init(const char* driver) {
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        initialised = true;
    }
    // Shuts down only what Init has started. The tests that require SDL_WasInit to be 0 depend on
    // this when they run later in the same process.
    void TearDown() override {
        if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_setenv("SDL_AUDIODRIVER", "", 1);
    }
    // Tries the condition before looking at the clock, so one that already holds succeeds at once.
    // The condition runs again about every 5 ms, and the microphone tests use that to call Update.
    template <class Done>
    static bool WaitFor(Done done, std::chrono::milliseconds limit = 4000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    bool initialised = false;
    testing::TempDir dir;
};

TEST_F(SdlAudioDriver, TheDeviceHearsWhatTheSourcePlaysAndItsPositionFollows) {
    const auto file = dir.Path() / "out.raw";
    SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    Init("disk");
    std::string error;
    auto output = SdlAudioOutput::Open(error);
    ASSERT_TRUE(output) << error;
    ASSERT_GT(output->Rate(), 0);

    // A quarter second of a recognisable tone at the device's own rate.
    const int rate = output->Rate();
    // A quarter of the rate is a quarter of a second: 12000 samples at 48 kHz, for example. Using
    // the device's own rate avoids resampling, so the samples can be compared directly.
    std::vector<float> tone(static_cast<std::size_t>(rate / 4));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    auto clip = AudioClip::Create("tone", static_cast<int>(tone.size()), 1, rate);
    clip->SetData(tone, 0);
    auto source = output->NewSource();
    source->SetClip(clip);
    source->Play();
    EXPECT_EQ(output->Registered(), 1u);
    // The end of the clip is accepted too, because a late poll could miss the short time in which
    // the position is above 0.05 s.
    ASSERT_TRUE(WaitFor([&] { return source->Time() > 0.05f || !source->IsPlaying(); }))
        << "the position never moved";
    ASSERT_TRUE(WaitFor([&] { return !source->IsPlaying(); })) << "the clip never ended";
    EXPECT_EQ(source->TimeSamples(), 0);
    // The output is closed before the file is read, so the device is no longer writing to it.
    output.reset();

    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> heard(bytes.size() / sizeof(float));
    std::memcpy(heard.data(), bytes.data(), heard.size() * sizeof(float));
    const int channels = 2;
    // Find the first sound, then compare the tone sample by sample (left channel).
    std::size_t start = 0;
    while (start < heard.size() && heard[start] == 0.0f) ++start;
    // Rounds down to the start of a frame, in case the first value that is not zero belongs to the
    // right channel: 7 becomes 6.
    start = start / channels * channels;
    // The tone starts at 0: the first non-zero value is its second sample.
    ASSERT_GE(start, static_cast<std::size_t>(channels));
    start -= channels;
    ASSERT_LE(start + tone.size() * channels, heard.size());
    for (std::size_t i = 0; i < tone.size(); i += 97) {
        ASSERT_NEAR(heard[start + i * channels], tone[i], 1e-4) << "sample " << i;
        ASSERT_NEAR(heard[start + i * channels + 1], tone[i], 1e-4) << "sample " << i;
    }
    // Once the clip has ended the device must get pure silence, with no leftover of the tone.
    for (std::size_t i = start + tone.size() * channels; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.0f);
}

// The output counts its sources but does not keep them alive: one that nobody holds drops out at
// the next Update, here first the unnamed one and then the one reset below.
TEST_F(SdlAudioDriver, ForgottenSourcesDropOut) {
    Init("dummy");
    std::string error;
    auto output = SdlAudioOutput::Open(error);
    ASSERT_TRUE(output) << error;
    auto source = output->NewSource();
    output->NewSource();  // nobody keeps it
    output->Update(1.0f / 30);
    EXPECT_EQ(output->Registered(), 1u);
    source.reset();
    output->Update(1.0f / 30);
    EXPECT_EQ(output->Registered(), 0u);
}

TEST(DesktopAudio, WithoutADeviceTheAppUsesTheNullOutputAndSaysWhy) {
    // A precondition, not a result: with audio already started the call below could find a device.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const DesktopAudioOutput opened = OpenDesktopAudioOutput();
    EXPECT_NE(dynamic_cast<NullAudioOutput*>(opened.output.get()), nullptr);
    EXPECT_TRUE(opened.device.empty());
    EXPECT_NE(opened.problem.find("not initialised"), std::string::npos) << opened.problem;
}

TEST_F(SdlAudioDriver, MicrophoneRecordsTheDeviceSampleForSample) {
    // The disk driver's capture reads these samples, in the format asked for: 8 kHz mono floats.
    std::vector<float> voice(12000);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = 0.3f * std::sin(static_cast<float>(i) * 0.01f) + 0.1f;
    const auto file = dir.Path() / "in.raw";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(voice.data()),
               static_cast<std::streamsize>(voice.size() * sizeof(float)));
    SDL_setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
    Init("disk");

    SdlMicrophone mic;
    EXPECT_TRUE(mic.Available());
    auto clip = mic.Start(false, 1, 8000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 8000);
    EXPECT_EQ(clip->Frequency(), 8000);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_TRUE(mic.IsRecording()) << mic.LastError();
    ASSERT_TRUE(WaitFor([&] {
        // The test drives Update itself, as a frame loop would, until the recording has ended.
        mic.Update(0);
        return !mic.IsRecording();
    })) << "a full clip should end the capture";
    EXPECT_EQ(mic.Position(), 8000);
    std::vector<float> recorded(8000);
    ASSERT_TRUE(clip->GetData(recorded, 0));
    for (std::size_t i = 0; i < recorded.size(); i += 61)
        ASSERT_FLOAT_EQ(recorded[i], voice[i]) << "sample " << i;
}

TEST_F(SdlAudioDriver, EndKeepsWhatWasCaptured) {
    Init("dummy");
    SdlMicrophone mic;
    // Room for 600 s is 4.8 million samples, so the clip cannot fill up during the wait and only
    // End can stop the recording. The wait below is over after more than 800 samples, a tenth of a
    // second.
    auto clip = mic.Start(false, 600, 8000);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(WaitFor([&] {
        mic.Update(0);
        return mic.Position() > 800;
    }));
    mic.End();
    const int kept = mic.Position();
    EXPECT_FALSE(mic.IsRecording());
    // Leaves time for late data to turn up, and the Update after it would take that data in if the
    // capture were still running.
    std::this_thread::sleep_for(50ms);
    mic.Update(0);
    EXPECT_EQ(mic.Position(), kept) << "nothing arrives after End";
}

TEST_F(SdlAudioDriver, PermissionIsWhetherACaptureDeviceOpens) {
    Init("dummy");
    CapturePermissions permissions;
    // This answer depends on the audio driver: the same question is answered with false in the
    // test below, where SDL audio is not running.
    EXPECT_TRUE(permissions.Granted("android.permission.RECORD_AUDIO"));
    EXPECT_TRUE(permissions.Granted("android.permission.INTERNET"));
}

TEST(SdlMicrophoneWithoutAudio, HandsOutASilentClipAndIsUnavailable) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    SdlMicrophone mic;
    EXPECT_FALSE(mic.Available());
    // Start still returns a clip when there is no device, so a clip alone does not mean that a
    // recording runs; LastError tells the difference. A length or a rate of zero, tried below,
    // gives no clip at all.
    auto clip = mic.Start(false, 2, 8000);
    ASSERT_TRUE(clip);
    EXPECT_FALSE(mic.LastError().empty());
    mic.Update(1);
    EXPECT_EQ(mic.Position(), 0);
    EXPECT_FALSE(mic.Start(false, 0, 8000));
    EXPECT_FALSE(mic.Start(false, 1, 0));
    CapturePermissions permissions;
    EXPECT_FALSE(permissions.Granted("android.permission.RECORD_AUDIO"));
}

}  // namespace
}  // namespace quillora
