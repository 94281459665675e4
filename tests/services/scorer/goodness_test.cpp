#include "services/scorer/goodness.hpp"

#include <gtest/gtest.h>

namespace quillora::scorer {
namespace {

// With one nat per score unit the numbers below read directly as nats.
constexpr double Nats = 1.0;
const std::vector<double> One = {1.0};       // the weight of a sentence of one word
const std::vector<double> Two = {1.0, 1.0};  // two words of the same weight

TEST(Goodness, WordAsGoodAsTheFreeLoopScoresFull) {
    const std::vector<AlignedWord> aligned = {{0, 10, 19, -500}};
    const std::vector<LoopPhone> loop = {{0, 9, -10, true}, {10, 19, -500, false}, {20, 29, -10, true}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], 0.0);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_DOUBLE_EQ(result.coverage, 1.0);
    EXPECT_FLOAT_EQ(result.total, 100.0f);
}

TEST(Goodness, ScoreFallsGentlyToTheKneeAndSteeplyBelowIt) {
    struct Case {
        double gopPerFrame;
        float score;
    };
    for (const Case c : {Case{0.5, 100}, Case{-1.5, 100}, Case{-3.625, 65}, Case{-5.75, 30}, Case{-7.625, 15},
                         Case{-9.5, 0}, Case{-20.0, 0}}) {
        const std::vector<AlignedWord> aligned = {{0, 0, 79, std::int32_t(-100 + c.gopPerFrame * 80)}};
        const std::vector<LoopPhone> loop = {{0, 79, -100, false}};
        EXPECT_FLOAT_EQ(ScoreGoodness(aligned, loop, One, Nats).wordScores[0], c.score) << c.gopPerFrame;
    }
}

TEST(Goodness, FreeScoreIsSpreadEvenlyOverEachPhone) {
    // The word covers half of each of two phones: it is compared with half of each score.
    const std::vector<AlignedWord> aligned = {{0, 5, 14, -150 - 25}};
    const std::vector<LoopPhone> loop = {{0, 9, -100, false}, {10, 19, -200, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], -2.5);
    EXPECT_FLOAT_EQ(result.wordScores[0], 83.5f);
}

TEST(Goodness, SpokenWordsOfOneSentenceWordArePooledAndTheTotalIsWeightedByTheWords) {
    // "21" said as "twenty one" (frames 0-29 and 40-49), then a short bad word.
    const std::vector<AlignedWord> aligned = {
        {0, 0, 29, -300}, {0, 40, 49, -100 - 40}, {1, 50, 59, -100 - 95}};
    const std::vector<LoopPhone> loop = {
        {0, 29, -300, false}, {30, 39, -5, true}, {40, 49, -100, false}, {50, 59, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, std::vector<double>{3.0, 1.0}, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], -1.0);  // 40 nats over 40 frames
    EXPECT_DOUBLE_EQ(result.wordGop[1], -9.5);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_FLOAT_EQ(result.wordScores[1], 0.0f);
    EXPECT_FLOAT_EQ(result.total, 75.0f);  // (100 * 3 + 0 * 1) / 4
}

TEST(Goodness, OneWordOverMostOfTheAudioDoesNotCarryTheTotal) {
    // Noise aligned to a sentence: one word stretched over almost all of it fits, the others
    // are squeezed into a few frames each. The total follows the words, not their frames.
    const std::vector<AlignedWord> aligned = {{0, 0, 2, -300}, {1, 3, 92, -900}, {2, 93, 95, -300}};
    const std::vector<LoopPhone> loop = {{0, 95, -1200, false}};
    const Goodness result = ScoreGoodness(aligned, loop, std::vector<double>{3.0, 3.0, 3.0}, Nats);
    EXPECT_FLOAT_EQ(result.wordScores[1], 100.0f);
    EXPECT_LT(result.total, 40.0f);
}

TEST(Goodness, AWordLeftOutOfTheAlignmentScoresZeroAndCountsInTheTotal) {
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}};
    const std::vector<LoopPhone> loop = {{0, 9, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, Two, Nats);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_FLOAT_EQ(result.wordScores[1], 0.0f);
    EXPECT_FLOAT_EQ(result.total, 50.0f);
}

TEST(Goodness, SpeechOutsideTheAlignedWordsLowersTheTotal) {
    // Half of the speech is not covered by the sentence: coverage 0.5 of the needed 0.75.
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}};
    const std::vector<LoopPhone> loop = {{0, 9, -100, false}, {10, 19, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_DOUBLE_EQ(result.coverage, 0.5);
    EXPECT_FLOAT_EQ(result.total, 66.7f);
}

TEST(Goodness, AWordOverWhatTheFreeLoopHearsAsSilenceScoresDown) {
    // Both words fit as well as the free loop does; the second lies a quarter over speech.
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}, {1, 10, 29, -60}};
    const std::vector<LoopPhone> loop = {{0, 14, -150, false}, {15, 29, -10, true}};
    const Goodness result = ScoreGoodness(aligned, loop, Two, Nats);
    EXPECT_DOUBLE_EQ(result.wordSpeech[0], 1.0);
    EXPECT_DOUBLE_EQ(result.wordSpeech[1], 0.25);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_FLOAT_EQ(result.wordScores[1], 50.0f);  // a quarter heard, half of the needed half
}

TEST(Goodness, NoSpeechScoresZero) {
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}};
    const std::vector<LoopPhone> loop = {{0, 9, -100, true}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_FLOAT_EQ(result.total, 0.0f);
    EXPECT_FLOAT_EQ(result.wordScores[0], 0.0f);
}

TEST(Goodness, AWordShorterThanEightFramesHasItsDifferenceSharedOverEight) {
    // "a" in 3 frames, 24 nats below the free loop: -3 per frame over 8, not -8 over 3.
    const std::vector<AlignedWord> aligned = {{0, 0, 2, -100 - 24}};
    const std::vector<LoopPhone> loop = {{0, 2, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], -3.0);
    EXPECT_FLOAT_EQ(result.wordScores[0], 75.3f);
}

TEST(Goodness, ScoresAreRoundedToOneDecimal) {
    const std::vector<AlignedWord> aligned = {{0, 0, 8, -100 - 21}};  // -21/9 nats per frame
    const std::vector<LoopPhone> loop = {{0, 8, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_FLOAT_EQ(result.wordScores[0], 86.3f);
    EXPECT_FLOAT_EQ(result.total, 86.3f);
}

}  // namespace
}  // namespace quillora::scorer
