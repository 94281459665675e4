/*
 * Checks ParseStrictPcm16Wav and EncodeWav against WAV bytes laid out by hand, so the two are not
 * merely compared with each other. A case takes the default shape, spoils a field or two through
 * Shaped, and MakeWav builds the header and samples from it. Accepted cases check the samples that
 * come back; refused ones also check that an error text is set.
 */
#include "services/scorer/wav_file.hpp"

#include <gtest/gtest.h>

namespace quillora::scorer {
namespace {

// A WAV as the app writes it, with fields that a case may spoil.
struct WavShape {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::string extraChunk;  // inserted between "fmt " and "data"
    // Changes only the size written in the data header, not the bytes that follow it.
    std::int64_t dataSizeDelta = 0;
};

void PutU32(std::string& out, std::uint32_t v) {
    // Low byte first, as RIFF wants: 8000 (0x1F40) goes out as 40 1F 00 00.
    for (int s = 0; s < 32; s += 8) out.push_back(char(v >> s & 0xFF));
}
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

template <class Change>
WavShape Shaped(Change change) {
    // Starting from a valid shape, a case names only what it spoils.
    WavShape shape;
    change(shape);
    return shape;
}

std::string MakeWav(const WavShape& shape, const std::vector<std::int16_t>& samples) {
    std::string data;
    // The cast keeps the bit pattern, so -1 becomes FF FF and -32768 becomes 00 80.
    for (auto s : samples) PutU16(data, std::uint16_t(s));
    std::string out = "RIFF";
    // 36 is 4 bytes of "WAVE", 24 of the format chunk with its header and 8 of the data header.
    // The size delta is left out, so this field stays true when the data size lies.
    PutU32(out, std::uint32_t(36 + shape.extraChunk.size() + data.size()));
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, shape.format);
    PutU16(out, shape.channels);
    PutU32(out, shape.rate);
    // Bytes per second, here 8000 * 1 * 16 / 8 = 16000; it follows the shape, so a spoiled field
    // keeps its derived fields consistent.
    PutU32(out, shape.rate * shape.channels * shape.bits / 8);
    PutU16(out, std::uint16_t(shape.channels * shape.bits / 8));
    PutU16(out, shape.bits);
    out += shape.extraChunk;
    out += "data";
    // Three samples and a delta of 1000 claim 1006 bytes while 6 follow.
    PutU32(out, std::uint32_t(std::int64_t(data.size()) + shape.dataSizeDelta));
    return out + data;
}

TEST(WavFile, ReadsWhatTheAppWrites) {
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32767, -32768};
    std::string error;
    const auto audio = ParseStrictPcm16Wav(MakeWav({}, samples), &error);
    ASSERT_TRUE(audio) << error;
    EXPECT_EQ(audio->sampleRate, 8000);
    EXPECT_EQ(audio->samples, samples);
    EXPECT_EQ(EncodeWav(*audio), MakeWav({}, samples));
    EXPECT_EQ(EncodeWav(*audio).size(), 44u + 12u);
}

TEST(WavFile, SkipsOtherChunksIncludingOddSizedOnes) {
    std::string list = "LIST";
    // The size leaves out the pad byte. A parser that stepped on by 3 instead of 4 would look for
    // "data" one byte early.
    PutU32(list, 3);
    list += "abc";
    list.push_back('\0');  // pad byte
    const auto audio =
        ParseStrictPcm16Wav(MakeWav(Shaped([&](WavShape& s) { s.extraChunk = list; }), {5, 6}), nullptr);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, (std::vector<std::int16_t>{5, 6}));
}

TEST(WavFile, KeepsTheSamplesThereWhenTheDataSizeOverstates) {
    const auto audio =
        ParseStrictPcm16Wav(MakeWav(Shaped([](WavShape& s) { s.dataSizeDelta = 1000; }), {1, 2, 3}), nullptr);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples.size(), 3u);
}

TEST(WavFile, AcceptsAnEmptyRecording) {
    const auto audio = ParseStrictPcm16Wav(MakeWav({}, {}), nullptr);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->samples.empty());
    EXPECT_EQ(audio->Seconds(), 0.0);
}

TEST(WavFile, RefusesWhatIsNotPcm16Mono) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The format body starts at byte 20 and is 16 long, so 10 bytes of it remain.
    std::string truncatedFormat = MakeWav({}, {1}).substr(0, 30);
    // Byte 36 is where the data header would begin.
    std::string noData = MakeWav({}, {}).substr(0, 36);
    std::string dataFirst = "RIFF";
    PutU32(dataFirst, 12);
    dataFirst += "WAVEdata";
    PutU32(dataFirst, 0);
    // The case that is not WAVE passes its length of 12, because its zero bytes would end a plain
    // C string.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"text", "stext=hello&x=1"},
        {"RIFF but not WAVE", std::string("RIFF\x04\0\0\0AVI ", 12)},
        {"stereo", MakeWav(Shaped([](WavShape& s) { s.channels = 2; }), {1, 2})},
        {"8-bit", MakeWav(Shaped([](WavShape& s) { s.bits = 8; }), {1})},
        {"24-bit", MakeWav(Shaped([](WavShape& s) { s.bits = 24; }), {1})},
        {"float", MakeWav(Shaped([](WavShape& s) {
                              s.format = 3;
                              s.bits = 32;
                          }),
                          {1, 2})},
        {"mu-law", MakeWav(Shaped([](WavShape& s) {
                               s.format = 7;
                               s.bits = 8;
                           }),
                           {1})},
        {"rate 0", MakeWav(Shaped([](WavShape& s) { s.rate = 0; }), {1})},
        {"rate 1 MHz", MakeWav(Shaped([](WavShape& s) { s.rate = 1'000'000; }), {1})},
        {"format block cut", truncatedFormat},
        {"no data chunk", noData},
        {"data before format", dataFirst},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseStrictPcm16Wav(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

}  // namespace
}  // namespace quillora::scorer
