/*
 * Builds small RIFF files in memory and checks what FindWaveLayout reports about them. The helpers
 * nest: U16 and U32 write the number fields, Format joins them into a format body, Chunk adds an
 * id and a size, and Riff puts the outer header around the chunks. Layout then passes the finished
 * bytes to the parser.
 */
#include "platform/wave/riff_wave.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

// Lowest byte first, as RIFF stores numbers: 8000 is 0x1F40 and becomes 40 1F 00 00.
std::string U32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string U16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

// UINT32_MAX stands for "declare the real size". An odd body then gets a pad byte that the size
// does not count: Chunk("junk", "x") is 10 bytes long and declares 1. With an explicit size no
// padding is added, so the file ends exactly where the given body ends.
std::string Chunk(const std::string& id, const std::string& body, std::uint32_t declared = UINT32_MAX) {
    std::string out = id + U32(declared == UINT32_MAX ? std::uint32_t(body.size()) : declared) + body;
    if (body.size() % 2 == 1 && declared == UINT32_MAX) out.push_back('\0');
    return out;
}

// Gives 16 bytes. For one channel at 8000 Hz and 16 bits, the derived fields are 16000 bytes a
// second and 2 bytes a sample frame.
std::string Format(std::uint16_t encoding, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return U16(encoding) + U16(channels) + U32(rate) + U32(rate * channels * bits / 8) +
           U16(std::uint16_t(channels * bits / 8)) + U16(bits);
}

std::string Riff(const std::string& chunks) {
    return "RIFF" + U32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

// The span borrows the string's storage. A temporary passed in is gone after the statement, so
// callers read just flags, numbers and sizes from the result.
std::optional<WaveLayout> Layout(const std::string& bytes) {
    return FindWaveLayout(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct LayoutCase {
    const char* name;
    std::string bytes;
    bool wave;
    bool hasFormat;
    std::uint16_t encoding;
    bool hasData;
    bool dataBeforeFormat;
    std::size_t dataBytes;
};

class RiffWave : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RiffWave, FindsTheFormatAndTheData) {
    const LayoutCase& c = GetParam();
    const auto layout = Layout(c.bytes);
    ASSERT_EQ(layout.has_value(), c.wave);
    if (!layout) return;
    EXPECT_EQ(layout->hasFormat, c.hasFormat);
    EXPECT_EQ(layout->encoding, c.encoding);
    EXPECT_EQ(layout->hasData, c.hasData);
    EXPECT_EQ(layout->dataBeforeFormat, c.dataBeforeFormat);
    EXPECT_EQ(layout->data.size(), c.dataBytes);
}

const std::string Pcm = Chunk("fmt ", Format(1, 1, 8000, 16));
// A 40-byte format block. The 22 counts the bytes that follow it (2 + 4 + 2 + 14), and the 3 opens
// the sub-format, which is why the table expects encoding 3 and not 0xFFFE.
const std::string Extensible = Chunk(
    "fmt ", Format(0xFFFE, 1, 8000, 16) + U16(22) + U16(16) + U32(4) + U16(3) + std::string(14, '\x01'));

INSTANTIATE_TEST_SUITE_P(
    Files, RiffWave,
    ::testing::Values(
        LayoutCase{"Plain", Riff(Pcm + Chunk("data", "abcd")), true, true, 1, true, false, 4},
        LayoutCase{"NotRiff", "RIFX" + U32(4) + "WAVE", false, false, 0, false, false, 0},
        LayoutCase{"TooShort", "RIFF", false, false, 0, false, false, 0},
        LayoutCase{"OtherChunksSkippedOddOnesPadded",
                   Riff(Chunk("LIST", "odd") + Pcm + Chunk("junk", "x") + Chunk("data", "ab")), true, true, 1,
                   true, false, 2},
        LayoutCase{"DataBeforeFormat", Riff(Chunk("data", "ab") + Pcm), true, true, 1, true, true, 2},
        LayoutCase{"DataSizePastTheEndKeepsWhatIsThere", Riff(Pcm + Chunk("data", "abcdef", 1000)), true,
                   true, 1, true, false, 6},
        LayoutCase{"OnlyTheFirstDataChunk", Riff(Pcm + Chunk("data", "ab") + Chunk("data", "abcd")), true,
                   true, 1, true, false, 2},
        LayoutCase{"ExtensibleNamesItsSubFormat", Riff(Extensible + Chunk("data", "abcd")), true, true, 3,
                   true, false, 4},
        LayoutCase{"NoChunks", Riff(""), true, false, 0, false, false, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(RiffWave, AFormatBlockCutShortSaysHowMuchIsThere) {
    // Ten of the 16 declared bytes are kept. They do include the encoding, 1, so the 0 expected
    // below shows that an incomplete block is not read field by field.
    const auto layout = Layout(Riff(Chunk("fmt ", Format(1, 1, 8000, 16).substr(0, 10), 16)));
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->hasFormat);
    EXPECT_EQ(layout->formatSize, 16u);
    EXPECT_EQ(layout->formatInFile, 10u);
    EXPECT_EQ(layout->encoding, 0);  // not read from a block that is not there
}

}  // namespace
}  // namespace quillora
