#include "services/scorer/goodness.hpp"

#include <gtest/gtest.h>

namespace quillora::scorer {
namespace {

// With one nat per score unit the numbers below read directly as nats.
constexpr double Nats = 1.0;
// Words of three phones: their goodness counts in full (fewer phones shrink it, see below).
const std::vector<double> One = {3.0};       // a sentence of one word
const std::vector<double> Two = {3.0, 3.0};  // two words of the same weight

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

TEST(Goodness, FreeScoreFollowsEachFramesBestScoreWhereKnown) {
    // One free phone over two words: its first ten frames cost 19 each at best, the last ten 1.
    // Its score goes where the frames' best scores put it, and its remaining 100 is spread
    // evenly; spread evenly altogether, the well-said first word would take half of all of it.
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -190 - 50}, {1, 10, 19, -10 - 50}};
    const std::vector<LoopPhone> loop = {{0, 19, -300, false}};
    std::vector<std::int32_t> frameScores(20, -1);
    std::fill(frameScores.begin(), frameScores.begin() + 10, -19);
    const Goodness known = ScoreGoodness(aligned, loop, Two, Nats, frameScores);
    EXPECT_DOUBLE_EQ(known.wordGop[0], 0.0);
    EXPECT_DOUBLE_EQ(known.wordGop[1], 0.0);
    const Goodness even = ScoreGoodness(aligned, loop, Two, Nats);
    EXPECT_DOUBLE_EQ(even.wordGop[0], -9.0);
    EXPECT_DOUBLE_EQ(even.wordGop[1], 9.0);
    // Frame scores that do not reach the phone's last frame are not used.
    EXPECT_EQ(ScoreGoodness(aligned, loop, Two, Nats, std::span(frameScores).first(19)).wordGop,
              even.wordGop);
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
    const Goodness result = ScoreGoodness(aligned, loop, std::vector<double>{6.0, 3.0}, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], -1.0);  // 40 nats over 40 frames
    EXPECT_DOUBLE_EQ(result.wordGop[1], -9.5);
    EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f);
    EXPECT_FLOAT_EQ(result.wordScores[1], 0.0f);
    EXPECT_FLOAT_EQ(result.total, 66.7f);  // (100 * 6 + 0 * 3) / 9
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
    // Every word said fits as well as the free loop does. Words left out score 0; when the words
    // kept hold less than 0.85 of the sentence's weight, the total is lowered in proportion too.
    struct Case {
        const char* what;
        std::vector<double> weights;
        std::size_t said;  // the first `said` words are aligned, the rest left out
        float total;
    };
    const Case cases[] = {
        {"one word of seven left out: 6/7 kept", std::vector<double>(7, 3.0), 6, 85.7f},
        {"a long word of four left out: 6/10 kept", {3.0, 2.0, 1.0, 4.0}, 3, 42.4f},  // 60 * 0.6 / 0.85
        {"one word of two left out", Two, 1, 29.4f},                                  // 50 * 0.5 / 0.85
    };
    for (const Case& c : cases) {
        std::vector<AlignedWord> aligned;
        for (std::size_t i = 0; i < c.said; ++i) aligned.push_back({i, int(i) * 10, int(i) * 10 + 9, -100});
        const std::vector<LoopPhone> loop = {{0, int(c.said) * 10 - 1, -100 * int(c.said), false}};
        const Goodness result = ScoreGoodness(aligned, loop, c.weights, Nats);
        EXPECT_FLOAT_EQ(result.wordScores[0], 100.0f) << c.what;
        EXPECT_FLOAT_EQ(result.wordScores[c.said], 0.0f) << c.what;
        EXPECT_FLOAT_EQ(result.total, c.total) << c.what;
    }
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

TEST(Goodness, WordsOverWhatTheFreeLoopHearsAsSilenceScoreDown) {
    // Every word fits as well as the free loop does. A word counts as spoken by the mean of
    // the share of its own frames and of all aligned frames heard as speech, in full from 1/2;
    // the sentence heard as speech in 7/10 of its frames or more is wholly speech.
    struct Case {
        const char* what;
        std::vector<AlignedWord> aligned;
        std::vector<LoopPhone> loop;
        std::vector<float> scores;
    };
    const Case cases[] = {
        // The second word lies a tenth over speech, the sentence 41/50: (1/10 + 41/50) / 2.
        {"a word partly heard in a sentence heard well",
         {{0, 0, 39, -400}, {1, 40, 49, -19}},
         {{0, 40, -410, false}, {41, 49, -9, true}},
         {100.0f, 92.0f}},
        // A quiet last word heard as silence, after a sentence heard in full: (0 + 3/4) / 2.
        {"a quiet word after a sentence heard well",
         {{0, 0, 29, -300}, {1, 30, 39, -10}},
         {{0, 29, -300, false}, {30, 39, -10, true}},
         {100.0f, 75.0f}},
        // Noise: the free loop hears all of it as silence but for its first two frames, a tenth
        // of the sentence: no sentence at all.
        {"noise heard as silence",
         {{0, 0, 9, -100}, {1, 10, 19, -100}},
         {{0, 1, -20, false}, {2, 19, -180, true}},
         {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Goodness result = ScoreGoodness(c.aligned, c.loop, Two, Nats);
        EXPECT_EQ(result.wordScores, c.scores) << c.what;
    }
}

TEST(Goodness, ASentenceHeardAsSpeechInLessThanSevenTenthsOfItsFramesScoresDown) {
    // Tones or loud noise aligned to a sentence: its words fit as well as the free loop does,
    // which hears only part of them as speech. One word of 20 frames, the first of them speech;
    // from a half heard as speech to 7/10 its score rises from 0 to full.
    struct Case {
        int speechFrames;
        float score;
    };
    for (const Case c : {Case{9, 0.0f}, Case{10, 0.0f}, Case{11, 25.0f}, Case{12, 50.0f}, Case{14, 100.0f},
                         Case{18, 100.0f}}) {
        const std::vector<AlignedWord> aligned = {{0, 0, 19, -200}};
        const std::vector<LoopPhone> loop = {{0, c.speechFrames - 1, -10 * c.speechFrames, false},
                                             {c.speechFrames, 19, -10 * (20 - c.speechFrames), true}};
        EXPECT_FLOAT_EQ(ScoreGoodness(aligned, loop, One, Nats).wordScores[0], c.score)
            << c.speechFrames << " of 20 frames heard as speech";
    }
}

TEST(Goodness, NoSpeechScoresZero) {
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}};
    const std::vector<LoopPhone> loop = {{0, 9, -100, true}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_FLOAT_EQ(result.total, 0.0f);
    EXPECT_FLOAT_EQ(result.wordScores[0], 0.0f);
}

TEST(Goodness, AWordOfFewerThanThreePhonesHasItsGoodnessShrunkInProportion) {
    // The same 180 nats below the free loop over 20 frames: -9 per frame from three phones up.
    struct Case {
        double phones;
        double gop;
    };
    for (const Case c : {Case{1.0, -3.0}, Case{2.0, -6.0}, Case{3.0, -9.0}, Case{5.0, -9.0}}) {
        const std::vector<AlignedWord> aligned = {{0, 0, 19, -200 - 180}};
        const std::vector<LoopPhone> loop = {{0, 19, -200, false}};
        EXPECT_DOUBLE_EQ(ScoreGoodness(aligned, loop, std::vector<double>{c.phones}, Nats).wordGop[0], c.gop)
            << c.phones << " phones";
    }
}

TEST(Goodness, AWordShorterThanTenFramesHasItsDifferenceSharedOverTen) {
    // A word in 3 frames, 30 nats below the free loop: -3 per frame over 10, not -10 over 3.
    const std::vector<AlignedWord> aligned = {{0, 0, 2, -100 - 30}};
    const std::vector<LoopPhone> loop = {{0, 2, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_DOUBLE_EQ(result.wordGop[0], -3.0);
    EXPECT_FLOAT_EQ(result.wordScores[0], 75.3f);
}

TEST(Goodness, ScoresAreRoundedToOneDecimal) {
    const std::vector<AlignedWord> aligned = {{0, 0, 10, -100 - 25}};  // -25/11 nats per frame
    const std::vector<LoopPhone> loop = {{0, 10, -100, false}};
    const Goodness result = ScoreGoodness(aligned, loop, One, Nats);
    EXPECT_FLOAT_EQ(result.wordScores[0], 87.3f);
    EXPECT_FLOAT_EQ(result.total, 87.3f);
}

TEST(Goodness, TheTotalOfGivenWordScoresIsMadeAsForTheAlignedOnes) {
    const std::vector<AlignedWord> aligned = {{0, 0, 9, -100}, {1, 10, 19, -100 - 95}};
    const std::vector<LoopPhone> loop = {{0, 19, -200, false}};
    const std::vector<double> weights = {3.0, 1.0};
    const Goodness result = ScoreGoodness(aligned, loop, weights, Nats);
    EXPECT_FLOAT_EQ(TotalScore(result.wordScores, weights, result.coverage, result.said), result.total);
    EXPECT_FLOAT_EQ(TotalScore(std::vector<float>{100.0f, 20.0f}, weights, 1.0, 1.0), 80.0f);
    EXPECT_FLOAT_EQ(TotalScore(std::vector<float>{100.0f, 20.0f}, weights, 0.375, 1.0),
                    40.0f);  // half the coverage
    EXPECT_FLOAT_EQ(TotalScore(std::vector<float>{100.0f, 20.0f}, weights, 1.0, 0.425),
                    40.0f);  // half of what should be said
    EXPECT_FLOAT_EQ(TotalScore({}, {}, 1.0, 1.0), 0.0f);
}

}  // namespace
}  // namespace quillora::scorer
