/*
 * Checks how audio clips become 16-bit PCM WAV files in the engine's cache directory, and how a
 * recorder trims its capture before leaving such a file there. The small readers at the top load a
 * saved file and pick little-endian fields out of it, so the tests compare raw bytes instead of
 * trusting a second WAV parser. Sizes follow one rule throughout: a 44-byte header plus two bytes
 * for each sample of each channel. Other tests cover what already stands at the target path,
 * directories that can't be written, and agreement between the in-memory bytes and the saved file.
 */
#include "speech/kestrow.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "speech/voice_recorder.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using testing::TestEngine;

// A file that can't be opened gives an empty vector rather than an error, so callers check the
// size before they index into the bytes.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Puts four bytes together, lowest first. The top byte is cast before its shift because a byte
// promotes to signed int, where 0x80 << 24 would not fit. Indexing is unchecked, so at + 3 must
// lie inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The clip is mono, so the sample count equals the vector's length; an empty vector gives a clip
// of zero samples.
std::shared_ptr<AudioClip> Clip(std::vector<float> samples, int rate = 8000) {
    auto clip = AudioClip::Create("c", static_cast<int>(samples.size()), 1, rate);
    clip->SetData(samples, 0);
    return clip;
}

TEST(Kestrow, TwoAndAHalfSecondsAt8kHzGiveTheExactFile) {
    TestEngine t;
    // 20000 samples at 8000 a second last 2.5 seconds and take 40000 bytes, which with the 44-byte
    // header makes 40044.
    auto clip = Clip(std::vector<float>(20000, 0.25f));
    ASSERT_TRUE(Kestrow::Save(*t, "myfile", *clip));
    const auto bytes = ReadAll(t->Files().CacheDir() / "myfile.wav");
    ASSERT_EQ(bytes.size(), 40044u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first eight bytes: 40044 - 8 = 40036.
    EXPECT_EQ(U32(bytes, 4), 40036u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32(bytes, 16), 16u);
    EXPECT_EQ(U16(bytes, 20), 1u);
    EXPECT_EQ(U16(bytes, 22), 1u);
    EXPECT_EQ(U32(bytes, 24), 8000u);
    // Bytes per second: 8000 samples x 1 channel x 2 bytes = 16000. The field after it is the size
    // of one frame, 2 bytes.
    EXPECT_EQ(U32(bytes, 28), 16000u);
    EXPECT_EQ(U16(bytes, 32), 2u);
    EXPECT_EQ(U16(bytes, 34), 16u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(U32(bytes, 40), 40000u);
    // 0.25 x 32767 = 8191.75, and the fraction is dropped. Samples are signed, hence the cast from
    // the unsigned reader.
    EXPECT_EQ(static_cast<std::int16_t>(U16(bytes, 44)), 8191);
    // The path is logged.
    EXPECT_EQ(t->Log().AllLines().back(), (t->Files().CacheDir() / "myfile.wav").string());
}

TEST(Kestrow, SamplesAreScaledBy32767AndTruncated) {
    // Truncation goes toward zero on both sides: -0.5 x 32767 = -16383.5 becomes -16383, where
    // rounding down would give -16384. Input beyond ±1 is clamped first, so -7 ends at -32767 and
    // not at a wrapped value.
    const std::pair<float, std::int16_t> cases[] = {
        {1.0f, 32767},  {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383}, {0.00002f, 0},
        {-0.00002f, 0}, {0.0f, 0},       {1.5f, 32767}, {-7.0f, -32767}, {0.99999f, 32766}};
    for (auto [in, out] : cases) EXPECT_EQ(Kestrow::ConvertSample(in), out) << in;
    EXPECT_EQ(Kestrow::ConvertSample(std::nanf("")), 0) << "not a number is silence";
    TestEngine t;
    ASSERT_TRUE(Kestrow::Save(*t, "x", *Clip({1.0f, -1.0f})));
    const auto bytes = ReadAll(t->Files().CacheDir() / "x.wav");
    ASSERT_EQ(bytes.size(), 48u);
    // 32767 is 0x7FFF, stored as FF 7F; -32767 is 0x8001, stored as 01 80.
    EXPECT_EQ(bytes[44], 0xFF);
    EXPECT_EQ(bytes[45], 0x7F);
    EXPECT_EQ(bytes[46], 0x01);
    EXPECT_EQ(bytes[47], 0x80);
}

TEST(Kestrow, NamesGetOneExtensionAndASecondSaveReplacesTheFirst) {
    TestEngine t;
    // An extension is recognised in any mix of cases and kept as spelled; one is added only where
    // there is none.
    const std::pair<const char*, const char*> names[] = {
        {"myfile", "myfile.wav"}, {"3temp.wav", "3temp.wav"}, {"TAKE.WAV", "TAKE.WAV"}, {"a.Wav", "a.Wav"}};
    for (auto [in, out] : names) EXPECT_EQ(Kestrow::PathFor(*t, in), t->Files().CacheDir() / out);
    ASSERT_TRUE(Kestrow::Save(*t, "myfile", *Clip(std::vector<float>(1000, 0.1f))));
    // The second clip is shorter on purpose of the check: 44 + 10 x 2 = 64 bytes. Writing over the
    // old 2044-byte file without cutting it would leave a stale tail.
    ASSERT_TRUE(Kestrow::Save(*t, "myfile", *Clip(std::vector<float>(10, -0.1f))));
    const auto bytes = ReadAll(t->Files().CacheDir() / "myfile.wav");
    EXPECT_EQ(bytes.size(), 64u);
    EXPECT_EQ(U32(bytes, 40), 20u);
}

TEST(Kestrow, AnEmptyClipIsAHeaderAndAnUnwritableDirectoryFails) {
    TestEngine t;
    ASSERT_TRUE(Kestrow::Save(*t, "empty", *Clip({})));
    EXPECT_EQ(ReadAll(t->Files().CacheDir() / "empty.wav").size(), 44u);
    const auto cache = t->Files().CacheDir();
    std::filesystem::remove_all(cache);
    // A regular file now stands where the directory was, so nothing can be created beneath it,
    // even by a user whom permission bits don't stop. The temporary stream closes at the end of
    // the statement, before Save runs.
    std::ofstream(cache) << "not a directory";
    EXPECT_FALSE(Kestrow::Save(*t, "denied", *Clip({0.1f})));
}

// Directory iteration has no fixed order, so the names are sorted to make the comparison stable.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A cache directory that was open to others before the app closed it may hold what they left
// there. A link or a hard link under the recording's name is replaced, never written through.
TEST(Kestrow, WhatStandsUnderTheNameIsReplacedNotWrittenThrough) {
    for (const bool hard : {false, true}) {
        TestEngine t;
        const auto cache = t->Files().CacheDir();
        const auto victim = t.dir.Path() / "victim.txt";
        std::ofstream(victim) << "precious";
        if (hard) {
            std::filesystem::create_hard_link(victim, cache / "myfile.wav");
        } else {
            std::filesystem::create_symlink(victim, cache / "myfile.wav");
        }
        ASSERT_TRUE(Kestrow::Save(*t, "myfile", *Clip(std::vector<float>(100, 0.5f)))) << hard;
        std::ifstream in(victim);
        // For a hard link this is the check that tells: the link is never a symlink, so only the
        // untouched content shows that the write went to a new file.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious") << hard;
        EXPECT_FALSE(std::filesystem::is_symlink(cache / "myfile.wav")) << hard;
        EXPECT_EQ(ReadAll(cache / "myfile.wav").size(), 244u) << hard;
        // Nothing else is left behind: the temporary name is gone.
        EXPECT_EQ(Names(cache), std::vector<std::string>{"myfile.wav"}) << hard;
    }
}

TEST(Kestrow, CreateEmptyRefusesALink) {
    TestEngine t;
    const auto victim = t.dir.Path() / "victim.txt";
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, t.dir.Path() / "link.wav");
    EXPECT_EQ(Kestrow::CreateEmpty(t.dir.Path() / "link.wav"), nullptr);
    // Still the eight bytes of "precious". Opening through the link with truncation would have
    // left zero.
    EXPECT_EQ(std::filesystem::file_size(victim), 8u);
}

// The learner's own cache directory reached through the learner's own link is as good as the
// directory itself.
TEST(Kestrow, ACacheDirectoryBehindTheLearnersOwnLinkIsUsed) {
    testing::TempDir dir;
    const auto real = dir.Path() / "big-disk" / "quillora";
    std::filesystem::create_directories(real);
    std::filesystem::create_directory_symlink(real, dir.Path() / "cache");
    Engine engine({}, Files(dir.Path() / "data", dir.Path() / "cache"));
    engine.Log().SetEcho(false);
    ASSERT_TRUE(Kestrow::Save(engine, "myfile", *Clip(std::vector<float>(10, 0.5f))));
    // Reads by the real path, not the link, to show that the file landed in the directory behind
    // it.
    EXPECT_EQ(ReadAll(real / "myfile.wav").size(), 64u);
    EXPECT_EQ(Names(real), std::vector<std::string>{"myfile.wav"});
}

TEST(VoiceRecorder, CutsTheCaptureToTheElapsedFrameClock) {
    TestEngine t;
    VoiceRecorder r;
    r.StartRecord(*t, nullptr);  // no microphone: silence, and a line says so
    // The buffer is allocated for its full 600 seconds at the start and cut only when the
    // recording ends.
    EXPECT_EQ(r.myAudioClip->Samples(), 600 * 8000);
    t.Step(1, 1.23456f);
    ASSERT_TRUE(r.EndRecord(*t, "myfile"));
    // 1.23456 s x 8000 = 9876.48, cut to whole samples.
    EXPECT_EQ(r.myAudioClip->Samples(), 9876);
    EXPECT_EQ(r.myAudioClip->Name(), "RecordedSound");
    EXPECT_EQ(r.myAudioClip->Frequency(), 8000);
    EXPECT_EQ(r.myAudioClip->Channels(), 1);
    const auto& lines = t->Log().AllLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("microphone"), std::string::npos);
    EXPECT_EQ(lines[1], "1.23456");
}

TEST(VoiceRecorder, StartAndStopInOneFrameGiveAnEmptyClipAndAHeaderOnlyFile) {
    TestEngine t;
    VoiceRecorder r;
    // This frame passes before the recording starts and must not count: length runs from
    // StartRecord, so stopping in the same frame gives no samples.
    t.Step();
    r.StartRecord(*t, nullptr);
    ASSERT_TRUE(r.EndRecord(*t, "myfile"));
    EXPECT_EQ(r.myAudioClip->Samples(), 0);
    EXPECT_EQ(ReadAll(t->Files().CacheDir() / "myfile.wav").size(), 44u);
}

TEST(VoiceRecorder, ARecordingLongerThanTheBufferKeepsWhatTheBufferHolds) {
    TestEngine t;
    VoiceRecorder r;
    r.StartRecord(*t, nullptr);
    // 700 seconds would be 5,600,000 samples, more than the 4,800,000 the buffer holds, so the cut
    // must be capped at the buffer's length.
    t.Step(1, 700);
    ASSERT_TRUE(r.EndRecord(*t, "long"));
    EXPECT_EQ(r.myAudioClip->Samples(), 600 * 8000);
}

TEST(Kestrow, TheFileInMemoryIsTheFileSaveWrites) {
    TestEngine t;
    for (const auto& [channels, rate] : {std::pair{1, 8000}, std::pair{2, 22050}}) {
        auto clip = AudioClip::Create("c", 301, channels, rate);
        // The clip's length is per channel, so two channels need 602 values for 301 samples.
        std::vector<float> values(static_cast<std::size_t>(301 * channels));
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(static_cast<float>(i) * 0.1f);
        clip->SetData(values, 0);
        ASSERT_TRUE(Kestrow::Save(*t, "same", *clip));
        const auto saved = ReadAll(t->Files().CacheDir() / "same.wav");
        EXPECT_EQ(Kestrow::FileBytes(*clip), saved) << channels;
    }
    const auto empty = AudioClip::Create("e", 0, 1, 8000);
    EXPECT_EQ(Kestrow::FileBytes(*empty).size(), 44u);
}

// The text is the shortest that reads back as the same float, so a whole number carries no decimal
// point.
TEST(FloatText, ShortestRoundTrip) {
    EXPECT_EQ(FloatText(2.5f), "2.5");
    EXPECT_EQ(FloatText(1.23456f), "1.23456");
    EXPECT_EQ(FloatText(3.0f), "3");
}

}  // namespace
}  // namespace quillora
