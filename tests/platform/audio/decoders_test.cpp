/*
 * Checks that MP3 and WAV bytes become the right samples, and that bad bytes become a null result
 * with an error text. The input is made on the spot from sine tones, so length, rate and pitch are
 * known beforehand. MP3 is lossy, so its sound is compared within a tolerance or against what
 * libmpg123 gives for the same bytes, while lengths are compared exactly where the length tag
 * allows it. Further tests cover length limits, a memory budget shared by clips, reading
 * compressed clips in pieces and spreading the decoding over frames. `DecodeMp3` does the work in
 * one call; with `Mp3Decoder` the caller decodes, waits for `Done` and then takes the clip.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/wav_reader.hpp"
#include "tests/platform/audio/audio_fixtures.hpp"

namespace quillora {
namespace {

using testing::EncodeMp3;
using testing::MakeWav;
using testing::Sine;
using testing::WavFormat;

// Copies the samples out, so the values stay usable after the clip is gone. `Data()` asks for the
// clip in full, which for a compressed clip means decoding all of it.
std::vector<float> ClipValues(const AudioClip& clip) { return {clip.Data().begin(), clip.Data().end()}; }

TEST(Mp3, DecodesToTheEncodedLengthRateAndTone) {
    struct Case {
        int rate, channels, kbps;
    };
    // Bit rates that leave a frame room for the LAME tag (at 8 kHz and 16 kbit/s it does not
    // fit, and the decoder cannot know the exact length).
    const Case cases[] = {{44100, 1, 64}, {44100, 2, 128}, {22050, 1, 64}, {8000, 1, 32}, {48000, 2, 128}};
    // The pitch may be off by 5 Hz and the peak by 0.1, since encoding changes the samples. The
    // length may not be off at all: `Samples()` counts frames, so the values of the input are
    // divided by the channels.
    for (const Case& c : cases) {
        const std::vector<float> pcm = Sine(440, 1.3, c.rate, c.channels);
        std::string error;
        const auto clip = DecodeMp3(EncodeMp3(pcm, c.channels, c.rate, c.kbps), "s1", &error);
        ASSERT_TRUE(clip) << c.rate << "/" << c.channels << ": " << error;
        EXPECT_EQ(clip->Name(), "s1");
        EXPECT_EQ(clip->Frequency(), c.rate);
        EXPECT_EQ(clip->Channels(), c.channels);
        // The encoder's delay and padding are cut: the clip is exactly as long as the input.
        EXPECT_EQ(clip->Samples(), static_cast<int>(pcm.size()) / c.channels) << c.rate << "/" << c.channels;
        const std::vector<float> values = ClipValues(*clip);
        EXPECT_NEAR(testing::ToneHz(values, c.channels, c.rate), 440.0, 5.0);
        EXPECT_NEAR(testing::Peak(values), 0.5f, 0.1f);
    }
}

TEST(Mp3, BytesThatAreNotMpegAudioFailWithoutCrashing) {
    std::vector<std::vector<std::uint8_t>> inputs;
    inputs.emplace_back();
    const std::string html = "<html><body>404 Not Found</body></html>";
    inputs.emplace_back(html.begin(), html.end());
    const std::string json = R"({"error":"not found"})";
    inputs.emplace_back(json.begin(), json.end());
    inputs.emplace_back(100000, 0);
    inputs.push_back(MakeWav(Sine(440, 0.5, 8000), 1, 8000, WavFormat::Pcm16));
    // The length 10 is passed because the literal contains zero bytes, at which a plain C string
    // would end. The tag announces a body of 10 bytes and ten zeros follow, so it is a complete
    // ID3 tag with no audio behind it.
    const std::string id3Only = std::string("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + std::string(10, '\0');
    inputs.emplace_back(id3Only.begin(), id3Only.end());
    for (const auto& input : inputs) {
        std::string error;
        EXPECT_EQ(DecodeMp3(input, "x", &error), nullptr) << input.size();
        // A null clip alone is not enough: the caller needs a text to report, for empty input as
        // well.
        EXPECT_FALSE(error.empty());
    }
}

TEST(Mp3, RandomAndTruncatedInputNeverCrashes) {
    // The fixed seed gives the same bytes on every run, so a round that fails can be repeated.
    std::mt19937 random(7);
    const std::vector<std::uint8_t> mp3 = EncodeMp3(Sine(300, 1.0, 22050), 1, 22050, 32);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint8_t> junk(static_cast<std::size_t>(random() % 20000));
        for (auto& b : junk) b = static_cast<std::uint8_t>(random());
        DecodeMp3(junk, "junk");  // garbage may or may not find a frame; it must only return
        // The cut may fall anywhere, also at 0 or inside the first frame, so empty and header-only
        // input come up here too.
        std::vector<std::uint8_t> cut(mp3.begin(),
                                      mp3.begin() + static_cast<std::ptrdiff_t>(random() % mp3.size()));
        DecodeMp3(cut, "cut");
        // Fifty flipped bits leave most of the stream intact. The decoder then gets past the start
        // and meets the damage in the middle, which pure noise seldom achieves.
        std::vector<std::uint8_t> flipped = mp3;
        for (int i = 0; i < 50; ++i)
            flipped[random() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        DecodeMp3(flipped, "flipped");
    }
    // Half a file still plays the half that arrived.
    const std::vector<std::uint8_t> half(mp3.begin(),
                                         mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 2));
    // At a constant bit rate half the bytes hold about half of the one second. The bounds are wide
    // because the cut does not fall on a frame border.
    const auto clip = DecodeMp3(half, "half");
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->Length(), 0.3f);
    EXPECT_LT(clip->Length(), 0.7f);
}

TEST(Mp3, AClipPastTheLengthLimitIsRefusedBeforeItIsDecodedWhole) {
    const std::vector<float> pcm = Sine(440, 3.0, 16000);
    struct Case {
        const char* name;
        bool lengthTag;
        std::size_t mostDecoded;  // frames decoded before the refusal
    };
    // With the encoder's tag the header tells the length: nothing is decoded. Without it the
    // decoder stops once the audio passes the limit (at most one more MPEG frame).
    const Case cases[] = {{"tagged", true, 0}, {"untagged", false, 2 * 16000 + 1152}};
    for (const Case& c : cases) {
        // 64 kbit/s leaves a frame room for the tag at 16 kHz.
        const std::vector<std::uint8_t> mp3 = EncodeMp3(pcm, 1, 16000, 64, c.lengthTag);
        // The limit is 2.0 s against a tone of 3.0 s, and there is no budget, so the length alone
        // can be the reason for the refusal.
        Mp3Decoder decoder(mp3, "long", Mp3Limits{2.0, nullptr});
        decoder.DecodeAll();
        // A refusal finishes the decoder too: `Done()` says only that there is nothing more to do,
        // and `Refused()` tells a limit from broken bytes. The error names the limit, so the text
        // has to contain "2.0 s".
        EXPECT_TRUE(decoder.Done()) << c.name;
        EXPECT_EQ(decoder.TakeClip(), nullptr) << c.name;
        EXPECT_TRUE(decoder.Refused()) << c.name;
        EXPECT_NE(decoder.Error().find("2.0 s"), std::string::npos) << c.name << ": " << decoder.Error();
        // The bound for the untagged stream is 2 * 16000 + 1152 = 33152 frames, well short of the
        // 48000 that three seconds take. Decoding everything and measuring afterwards would fail
        // here.
        EXPECT_LE(decoder.DecodedFrames(), c.mostDecoded) << c.name;
        // Within the limit the same bytes decode whole.
        std::string error;
        const auto clip = DecodeMp3(mp3, "fits", &error, Mp3Limits{3.5, nullptr});
        ASSERT_TRUE(clip) << c.name << ": " << error;
        // The tolerance is for the untagged stream: without the tag the decoder cannot tell the
        // encoder's delay and padding from sound, so the clip comes out a little longer.
        EXPECT_NEAR(clip->Length(), 3.0f, 0.1f) << c.name;
    }
}

// The samples the library itself gives decoding `mp3` gaplessly from start to end.
std::vector<std::int16_t> LibraryDecode(const std::vector<std::uint8_t>& mp3) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // The gapless flag makes the library cut the encoder's delay and padding where a tag gives
    // them, as the clip under test is expected to do.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // The library's own list of formats is cleared first and only signed 16-bit output allowed
    // again. The cast of the decoded bytes further down relies on that.
    mpg123_format_none(h);
    for (const long rate : {8000L, 16000L, 22050L, 44100L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    std::vector<std::int16_t> values;
    for (;;) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        std::size_t n = 0;
        const int rc = mpg123_decode_frame(h, &number, &audio, &n);
        // A new format is news and not audio, and the stream goes on after it. Any other code but
        // OK ends the loop, including the request for more input once the bytes that were fed are
        // used up.
        if (rc == MPG123_NEW_FORMAT) continue;
        if (rc != MPG123_OK) break;
        const auto* samples = reinterpret_cast<const std::int16_t*>(audio);
        // `n` counts bytes, so n / 2 is the number of 16-bit values. The buffer belongs to the
        // handle and is reused by the next frame, so the samples are copied at once.
        values.insert(values.end(), samples, samples + n / 2);
    }
    mpg123_delete(h);
    return values;
}

// The library's own result is the reference, so the samples can be compared exactly although the
// encoding is lossy. Streams without a tag are included because their length has to be found in
// another way than from the header.
TEST(Mp3, AClipIsAsLongAsTheLibraryDecodesItAndPlaysItsSamples) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> mp3;
    };
    const Case cases[] = {
        {"16 kHz mono with its length tag", EncodeMp3(Sine(300, 2.3, 16000), 1, 16000, 32)},
        {"22.05 kHz mono with its length tag", EncodeMp3(Sine(300, 1.7, 22050), 1, 22050, 64)},
        {"44.1 kHz stereo with its length tag", EncodeMp3(Sine(300, 3.1, 44100, 2), 2, 44100, 128)},
        {"16 kHz mono without a tag", EncodeMp3(Sine(300, 2.3, 16000), 1, 16000, 32, false)},
        {"44.1 kHz stereo without a tag", EncodeMp3(Sine(300, 3.1, 44100, 2), 2, 44100, 128, false)},
    };
    for (const Case& c : cases) {
        const auto clip = DecodeMp3(c.mp3, "clip");
        ASSERT_TRUE(clip) << c.name;
        const std::vector<std::int16_t> library = LibraryDecode(c.mp3);
        const auto channels = static_cast<std::size_t>(clip->Channels());
        EXPECT_EQ(static_cast<std::size_t>(clip->Samples()), library.size() / channels) << c.name;
        // Played from its bytes, the clip gives exactly the library's samples.
        const std::vector<float> played = ClipValues(*clip);
        ASSERT_EQ(played.size(), library.size()) << c.name;
        // Differences are counted and checked once; a check per sample would print many thousands
        // of lines when something shifts.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < played.size(); ++i) differ += played[i] != library[i] / 32768.0f;
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

TEST(Mp3, ClipsUnderOneBudgetHoldNoMoreThanItTogether) {
    const std::vector<std::uint8_t> mp3 = EncodeMp3(Sine(440, 1.0, 16000), 1, 16000, 64);
    // A clip keeps its encoded bytes, and those are what it takes of the budget.
    const std::size_t clipBytes = mp3.size();
    // One and a half times the size of a clip has room for one and not for two. Should the first
    // share not come back after `reset`, the third clip would be refused as well.
    auto budget = std::make_shared<ClipBudget>(clipBytes * 3 / 2);
    // A length limit of 0 means none: the one-second clip passes it, and only the budget can
    // refuse.
    const Mp3Limits limits{0, budget};
    auto first = DecodeMp3(mp3, "first", nullptr, limits);
    ASSERT_TRUE(first);
    EXPECT_EQ(budget->Used(), clipBytes) << "a clip holds what its bytes take";
    Mp3Decoder second(mp3, "second", limits);
    second.DecodeAll();
    // `TakeClip` gives nothing after a refusal, and the budget still shows the first clip alone,
    // so a failed attempt cannot slowly use it up.
    EXPECT_EQ(second.TakeClip(), nullptr);
    EXPECT_TRUE(second.Refused()) << second.Error();
    EXPECT_EQ(budget->Used(), clipBytes) << "a refused clip keeps nothing";
    first.reset();
    EXPECT_EQ(budget->Used(), 0u);
    EXPECT_TRUE(DecodeMp3(mp3, "third", nullptr, limits)) << "room again once the first clip went";
}

// Reads of a compressed clip as players make them, against the clip decoded whole.
struct ReadPattern {
    const char* name;
    std::vector<std::pair<int, int>> reads;  // (first frame, frames)
};

TEST(Mp3, ACompressedClipKeepsItsBytesAndReadsBackAsDecodedWholeHoweverItIsRead) {
    const std::vector<std::uint8_t> mp3 = EncodeMp3(Sine(440, 3.0, 44100, 2), 2, 44100, 128);
    const auto whole = DecodeMp3(mp3, "whole");
    ASSERT_TRUE(whole);
    // The reference values are taken through `Data()`, which makes this clip hold all its samples.
    // The clips under test are read with `GetData` only, so their size stays that of the encoded
    // bytes and the decoder's state.
    const std::vector<float> expected = ClipValues(*whole);
    const int length = whole->Samples();
    // Each read overlaps the next by two frames: the first covers 0 to 1025 and the second begins
    // at 1024. Such a small step back is the normal case in playback and must give the right
    // samples again.
    std::vector<std::pair<int, int>> mixer;  // 1024 frames a callback, two more for interpolation
    for (int at = 0; at < length; at += 1024) mixer.emplace_back(at, 1026);
    // The seek back is followed by a read at 1000 + 4096 = 5096, so going on after a seek is tried
    // too. The read past the end has 100 frames of sound and 3996 of silence.
    const ReadPattern patterns[] = {
        {"the mixer's callbacks", mixer},
        {"a seek back", {{40000, 4096}, {1000, 4096}, {5096, 512}}},
        {"a jump ahead", {{0, 512}, {90000, 2048}}},
        {"past the end", {{length - 100, 4096}}},
    };
    // The bytes kept in memory, in a folder (a file without a name), or with a folder that
    // takes no file (a descriptor of something else): the clip reads the same everywhere.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillora-spill-" + std::to_string(::getpid()));
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's folder; otherwise the check that it is empty could fail by chance.
    std::filesystem::create_directories(folder);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // This is a valid descriptor but no directory, so creating a file in it fails. The clip must
    // then fall back and still be usable.
    const int notAFolder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    // -1, the first choice, means that no folder is given and the bytes stay in memory.
    for (const int spill : {-1, folderFd, notAFolder})
        for (const ReadPattern& p : patterns) {
            Mp3Limits limits;
            limits.spillDirectory = spill;
            const auto clip = DecodeMp3(mp3, "compressed", nullptr, limits);
            ASSERT_TRUE(clip);
            // The clip is alive at this point, so its file, if it has one, must have lost its name
            // already and not only when the clip goes. Nothing is then left behind if the process
            // dies.
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a kept clip leaves no name behind";
            EXPECT_EQ(clip->Samples(), length);
            // The 1024 bytes on top allow for bookkeeping; a single decoded MPEG frame in stereo,
            // 1152 * 2 values of 16 bits, would already exceed them.
            EXPECT_LE(clip->StorageBytes(), mp3.size() + 1024) << "nothing decoded is kept before it is read";
            float worst = 0;
            for (const auto& [first, frames] : p.reads) {
                // The buffer starts at 1.0, far from the tone's peak of about 0.5 and from
                // silence, so a value that was never written shows up as a large difference.
                std::vector<float> out(static_cast<std::size_t>(frames) * 2, 1.0f);
                ASSERT_TRUE(clip->GetData(out, first)) << p.name;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    // Frame `first` begins at value first * 2 in the interleaved reference. The
                    // index may run past its end, which is where silence is expected.
                    const std::size_t at = static_cast<std::size_t>(first) * 2 + i;
                    const float want = at < expected.size() ? expected[at] : 0.0f;  // silence past the end
                    worst = std::max(worst, std::fabs(out[i] - want));
                }
            }
            // Decoding on reproduces the samples exactly; after a seek the decoder warms up on the
            // frames before it, which leaves at most a rounding step.
            EXPECT_LE(worst, 2.0f / 32768) << p.name;
            EXPECT_LT(clip->StorageBytes(), std::size_t{200} * 1024) << p.name << ": far below its samples";
            // After `Rest` the next read cannot go on from the decoder's state and has to start
            // again from the kept bytes. Both halves are checked: the memory is given back, and
            // the samples are still right.
            clip->Rest();
            EXPECT_LE(clip->StorageBytes(), mp3.size() + 1024) << p.name << ": at rest only the bytes stay";
            // Read again after a rest (a file's pages given back come again from the file).
            std::vector<float> again(2048);
            // Frame 1000 in stereo is value 2000 of the reference, hence the shift in the
            // comparison.
            ASSERT_TRUE(clip->GetData(again, 1000));
            for (std::size_t i = 0; i < again.size(); ++i)
                ASSERT_NEAR(again[i], expected[2000 + i], 2.0f / 32768) << i;
        }
    ::close(folderFd);
    ::close(notAFolder);
    std::filesystem::remove_all(folder);
    // Three seconds of stereo at 44100 Hz are 264600 floats, or 1058400 bytes, just above 1 MiB
    // (1048576). It shows that the small sizes checked above come from not decoding and not from a
    // short clip.
    EXPECT_GT(whole->StorageBytes(), std::size_t{1} << 20) << "decoded whole it takes its samples";
}

TEST(Mp3, DecodingInSlicesSharesEachFramesWorkAndGivesTheWholeClip) {
    const std::vector<std::uint8_t> mp3 = EncodeMp3(Sine(440, 3.0, 44100, 2), 2, 44100, 128);
    const auto whole = DecodeMp3(mp3, "whole");
    ASSERT_TRUE(whole);
    // The count is shared by all decoders in the process, so the test compares with the value
    // found at its start and does not expect 0.
    const std::size_t pendingBefore = Mp3Decoder::Pending();
    Mp3Decoder first(std::vector<std::uint8_t>(mp3), "first");
    Mp3Decoder second(std::vector<std::uint8_t>(mp3), "second");
    EXPECT_EQ(Mp3Decoder::Pending(), pendingBefore + 2);
    // Frames that have already taken their time: each decodes its minimum of work and no more,
    // all of it to the decoder that asks first.
    const int clock = 0;
    // The deadline is already over by a second. Without a guaranteed minimum per frame, a program
    // that is always late would never finish decoding.
    const auto late = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // The address of `clock` and the frame number together say which frame a slice belongs to.
    // Both calls name frame 1, so they share one allowance, and the second call finds it spent.
    EXPECT_FALSE(first.DecodeSlice(&clock, 1, late));
    EXPECT_FALSE(second.DecodeSlice(&clock, 1, late));
    // The minimum is counted in values, so in stereo it is half as many frames. The decoder works
    // in whole MPEG frames of 1152, which is why it may go over by less than two of them.
    const std::size_t minimumFrames = Mp3Decoder::FrameMinimumValues / 2;
    EXPECT_GE(first.DecodedFrames(), minimumFrames);
    EXPECT_LT(first.DecodedFrames(), minimumFrames + std::size_t{2} * 1152);
    EXPECT_EQ(second.DecodedFrames(), 0u) << "the frame's work was used up";
    std::int64_t frame = 2;
    while (!(first.Done() && second.Done())) {
        // The bound turns a decoder that no longer advances into a failed test instead of an
        // endless loop.
        ASSERT_LT(frame, 1000);
        first.DecodeSlice(&clock, frame, late);
        second.DecodeSlice(&clock, frame, late);
        // Work goes to one decoder until it is done, so the first clip is ready early instead of
        // both being ready late. The check is skipped once the first has finished, as the second
        // may then begin within the same frame.
        if (!first.Done()) {
            EXPECT_EQ(second.DecodedFrames(), 0u) << "the second started before the first finished";
        }
        ++frame;
    }
    EXPECT_GT(frame, 3) << "the work was spread over frames";
    // A finished decoder no longer counts as pending, though it still exists and its clip has not
    // been taken.
    EXPECT_EQ(Mp3Decoder::Pending(), pendingBefore);
    for (Mp3Decoder* d : {&first, &second}) {
        const auto clip = d->TakeClip();
        ASSERT_TRUE(clip) << d->Error();
        EXPECT_EQ(clip->Samples(), whole->Samples());
        EXPECT_EQ(ClipValues(*clip), ClipValues(*whole));
    }
    {
        Mp3Decoder dropped(std::vector<std::uint8_t>(mp3), "dropped");
        // `frame` was raised at the end of the loop, so this is a new frame with its own
        // allowance. One slice is not enough for three seconds, so the decoder is still unfinished
        // when the block destroys it.
        EXPECT_FALSE(dropped.DecodeSlice(&clock, frame, late));
        EXPECT_EQ(Mp3Decoder::Pending(), pendingBefore + 1);
    }
    EXPECT_EQ(Mp3Decoder::Pending(), pendingBefore) << "a decoder dropped half way is no longer pending";
}

TEST(Wav, ReadsEverySupportedSampleFormat) {
    struct Case {
        WavFormat format;
        float tolerance;
    };
    // The tolerance follows the step of each format: 8 bits give steps of 1/128, so rounding stays
    // within 1/100, and 16 bits give 1/32768. The float formats carry the samples unchanged.
    const Case cases[] = {{WavFormat::Pcm8, 1.0f / 100},
                          {WavFormat::Pcm16, 1.0f / 30000},
                          {WavFormat::Pcm24, 1e-6f},
                          {WavFormat::Pcm32, 1e-6f},
                          {WavFormat::Float32, 0.0f},
                          {WavFormat::Float64, 0.0f},
                          {WavFormat::ExtensiblePcm16, 1.0f / 30000}};
    const std::vector<float> pcm = Sine(500, 0.1, 16000, 2);
    for (const Case& c : cases) {
        // The extra chunk has an odd length, and RIFF pads such a chunk with one byte. A reader
        // that does not skip the padding looks for the format block one byte too early.
        for (const bool extraChunk : {false, true}) {
            std::string error;
            const auto wav = ReadWav(MakeWav(pcm, 2, 16000, c.format, extraChunk), &error);
            ASSERT_TRUE(wav) << static_cast<int>(c.format) << ": " << error;
            EXPECT_EQ(wav->frequency, 16000);
            EXPECT_EQ(wav->channels, 2);
            ASSERT_EQ(wav->samples.size(), pcm.size());
            // 0.1 s at 16000 Hz is 1600 frames; `samples` holds twice as many values for the two
            // channels.
            EXPECT_EQ(wav->Frames(), 1600);
            for (std::size_t i = 0; i < pcm.size(); ++i) {
                ASSERT_NEAR(wav->samples[i], pcm[i], c.tolerance + 1e-7f)
                    << static_cast<int>(c.format) << " at " << i;
            }
        }
    }
}

// Found by fuzzing: a float file's samples went on as they were, beyond full scale, infinite or
// not a number, and a later conversion to 16 bits was undefined.
TEST(Wav, FloatSamplesBeyondFullScaleClipAndNotANumberIsSilence) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> wild = {0.5f, std::nanf(""), inf, -inf, 1e30f, -3.5f, 1.0f, -1.0f};
    // Values beyond full scale go to the nearer end, infinities included, and exactly 1 and -1
    // stay as they are. Not-a-number must become 0: it compares unequal even to itself, so a plain
    // test against the limits would let it through.
    const std::vector<float> read = {0.5f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    for (const WavFormat format : {WavFormat::Float32, WavFormat::Float64}) {
        const auto wav = ReadWav(MakeWav(wild, 1, 8000, format, false));
        ASSERT_TRUE(wav) << static_cast<int>(format);
        EXPECT_EQ(wav->samples, read) << static_cast<int>(format);
    }
}

TEST(Wav, OurOwnRecordingReadsBack) {
    // 44 bytes of header as the recorder writes them, then 16383, -32767, 32767, 0.
    const std::vector<std::uint8_t> bytes = {
        'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't', ' ', 16, 0,
        0,   0,   1,   0,   1,  0, 0x40, 0x1f, 0,    0,    0x80, 0x3e, 0,    0,    2,   0,   16, 0,
        'd', 'a', 't', 'a', 8,  0, 0,    0,    0xff, 0x3f, 0x01, 0x80, 0xff, 0x7f, 0,   0};
    const auto wav = ReadWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->frequency, 8000);
    EXPECT_EQ(wav->channels, 1);
    // The divisor is 32768, the same as for 16-bit clips, so 32767 reads as slightly less than 1
    // and a recording gives equal values by either way.
    EXPECT_EQ(wav->samples,
              (std::vector<float>{16383 / 32768.0f, -32767 / 32768.0f, 32767 / 32768.0f, 0.0f}));
    const auto clip = ClipFromWav(*wav, "3temp");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 4);
    EXPECT_EQ(clip->Frequency(), 8000);
}

TEST(Wav, BrokenFilesAreErrorsAsValues) {
    const std::vector<std::uint8_t> good = MakeWav(Sine(440, 0.01, 8000), 1, 8000, WavFormat::Pcm16);
    // Overwrites bytes in a copy and never changes the size, so `at` plus the length of `with`
    // must stay within the file. The offsets below count on the plain 44-byte header, with the
    // format block at 12 and the data block at 36; an extra chunk would move them.
    auto patched = [&good](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Each case spoils one thing in a file that is otherwise good, so the error can only come from
    // that. The patched fields are two or four bytes wide, low byte first.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* why;
    } cases[] = {
        {{}, "empty"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 11), "shorter than the RIFF header"},
        {patched(0, {'R', 'I', 'F', 'X'}), "not RIFF"},
        {patched(8, {'A', 'V', 'I', ' '}), "not WAVE"},
        {patched(12, {'j', 'u', 'n', 'k'}), "no format block"},
        {patched(36, {'j', 'u', 'n', 'k'}), "no data"},
        {patched(20, {2, 0}), "ADPCM"},
        {patched(34, {12, 0}), "12 bits"},
        {patched(22, {0, 0}), "no channels"},
        {patched(24, {0, 0, 0, 0}), "rate 0"},
        {std::vector<std::uint8_t>(good.begin(), good.begin() + 30), "format block cut short"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadWav(c.bytes, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(Wav, DataCutShortGivesTheFramesThatArrived) {
    std::vector<std::uint8_t> bytes = MakeWav(Sine(440, 0.1, 8000), 1, 8000, WavFormat::Pcm16);
    // The header still announces the 1600 bytes of the full 0.1 s, but only 101 are there. The
    // reader has to go by what is present, and drops the odd byte: 101 / 2 = 50 frames.
    bytes.resize(44 + 101);  // 50 whole frames and half of one
    const auto wav = ReadWav(bytes);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->Frames(), 50);
}

}  // namespace
}  // namespace quillora
