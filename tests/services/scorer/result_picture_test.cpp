/*
 * Checks how scores are rounded and coloured for the result picture, and that the picture is drawn
 * as a PNG. Draw saves to a temporary file and returns its bytes, which lets the tests read the
 * size from the PNG header and compare whole pictures.
 */
#include "services/scorer/result_picture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "services/scorer/media_store.hpp"

namespace quillora::scorer {
namespace {

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    // Each byte goes through an unsigned type first; a plain char may be signed, and a byte of
    // 0x80 or more would then fill the upper bits with ones.
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

std::string Draw(const ResultPicture& picture, const std::string& sentence, const ScoreResult& result) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quillora_picture_" + MediaStore::NewId() + ".png");
    // Does not stop on failure, so the clean-up below still runs.
    EXPECT_TRUE(picture.Save(sentence, result, path));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST(ResultPicture, ColourBandsFollowTheScoreSteps) {
    EXPECT_EQ(ScoreColour(100), ScoreColour(80));
    EXPECT_NE(ScoreColour(80), ScoreColour(79.9f));
    EXPECT_EQ(ScoreColour(79.9f), ScoreColour(70));
    EXPECT_NE(ScoreColour(70), ScoreColour(69.9f));
    EXPECT_EQ(ScoreColour(69.9f), ScoreColour(60));
    EXPECT_NE(ScoreColour(60), ScoreColour(59.9f));
    EXPECT_EQ(ScoreColour(59.9f), ScoreColour(0));
    EXPECT_EQ(ScoreColour(-5), ScoreColour(0));
}

// Rounding has to come before colouring: 59.7 is shown as 60 and must take the colour of 60,
// though 59.7 itself falls in the band below.
TEST(ResultPicture, AScoreIsColouredByTheNumberItShows) {
    struct Case {
        float score;
        int shown;
    };
    for (const Case c : {Case{59.7f, 60}, Case{59.4f, 59}, Case{79.5f, 80}, Case{69.49f, 69},
                         Case{100.0f, 100}, Case{-3.0f, 0}}) {
        EXPECT_EQ(ShownWordScore(c.score), c.shown) << c.score;
        EXPECT_EQ(ScoreColour(float(ShownWordScore(c.score))), ScoreColour(float(c.shown))) << c.score;
    }
    EXPECT_NE(ScoreColour(float(ShownWordScore(59.7f))), ScoreColour(59.7f));  // "60" is not red
    EXPECT_FLOAT_EQ(ShownTotal(79.96f), 80.0f);
    EXPECT_EQ(ScoreColour(ShownTotal(79.96f)), ScoreColour(80.0f));
}

TEST(ResultPicture, DrawsAPngThatGrowsWithTheSentence) {
    std::string error;
    const auto picture =
        ResultPicture::Create(ResultPicture::DefaultFont, ResultPicture::DefaultFace, &error);
    ASSERT_TRUE(picture) << error;
    ScoreResult shortResult;
    shortResult.score = 72.5f;
    shortResult.wordScores = {90, 65};
    const std::string small = Draw(*picture, "Hello \u2014 world!", shortResult);
    ASSERT_GT(small.size(), 24u);
    EXPECT_EQ(small.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A PNG has 8 signature bytes, then a 4-byte length and a 4-byte chunk type, so the width
    // starts at 16 and the height at 20.
    EXPECT_EQ(BigEndian32(small, 16), 960u);

    ScoreResult longResult;
    longResult.score = 40;
    std::string sentence;
    for (int i = 0; i < 60; ++i) {
        // Every word mixes Latin and Chinese letters, and 60 of them need more lines than the
        // two-word sentence.
        sentence += "sentence\u4f60 ";
        longResult.wordScores.push_back(float(i));
    }
    const std::string large = Draw(*picture, sentence, longResult);
    EXPECT_GT(BigEndian32(large, 20), BigEndian32(small, 20));
    // The same result draws the same picture.
    EXPECT_EQ(Draw(*picture, "Hello \u2014 world!", shortResult), small);
}

TEST(ResultPicture, MissingFontIsReported) {
    std::string error;
    EXPECT_FALSE(ResultPicture::Create("/nonexistent/font.ttc", 0, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quillora::scorer
