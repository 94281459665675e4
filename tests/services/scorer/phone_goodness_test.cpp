#include "services/scorer/phone_goodness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quillora::scorer {
namespace {

// Senones of four phones of three states each, A (0-2), B (3-5), C (6-8), D (9-11), and of a
// pause (12).
const PhoneStates A = {0, 1, 2};
const PhoneStates B = {3, 4, 5};
const PhoneStates C = {6, 7, 8};
const PhoneStates D = {9, 10, 11};
const PhoneStates Pause = {12};
constexpr int Senones = 13;

// Kept senone scores as the decoder writes them: per frame the count of senones, then each one's
// cost. Each listed senone fits its frame (cost 0), every other costs `miss` units (a nat, unless
// the test says otherwise): far too much for a path to take such a frame.
class Frames {
public:
    explicit Frames(const std::vector<int>& fittingSenone, int miss = 100) {
        for (const int fitting : fittingSenone) {
            std::vector<std::int16_t> costs(Senones, std::int16_t(miss));
            costs[std::size_t(fitting)] = 0;
            rows_.push_back(std::move(costs));
        }
    }
    // Senone `senone` costs `cost` on frames [first, last].
    Frames& Cost(int senone, int first, int last, int cost) {
        for (int t = first; t <= last; ++t) rows_[std::size_t(t)][std::size_t(senone)] = std::int16_t(cost);
        return *this;
    }
    SenoneFrames View() {
        bytes_.clear();
        for (const auto& row : rows_) {
            const std::int16_t count = Senones;
            bytes_.append(reinterpret_cast<const char*>(&count), sizeof count);
            bytes_.append(reinterpret_cast<const char*>(row.data()), row.size() * sizeof row[0]);
        }
        return SenoneFrames(bytes_.data(), int(rows_.size()), 2 + 2 * Senones, 2, Senones);
    }

private:
    std::vector<std::vector<std::int16_t>> rows_;
    std::string bytes_;
};

// A phone with the others of A-D as its rivals, none of them a common substitute unless named.
PhoneToJudge Phone(const PhoneStates& states, const PhoneStates* common = nullptr) {
    PhoneToJudge phone{states, {}, {}};
    for (const PhoneStates* rival : {&A, &B, &C, &D}) {
        if (*rival == states) continue;
        phone.rivals.push_back(*rival);
        phone.common.push_back(rival == common ? 1 : 0);
    }
    return phone;
}

// The frames of `phones` said one after the other, each for `frames` frames (its states a third
// each), with pauses of `pause` frames before and after.
std::vector<int> Said(const std::vector<PhoneStates>& phones, int frames, int pause = 6) {
    std::vector<int> out(std::size_t(pause), Pause[0]);
    for (const PhoneStates& phone : phones)
        for (int t = 0; t < frames; ++t) out.push_back(phone[std::size_t(t * 3 / frames)]);
    out.insert(out.end(), std::size_t(pause), Pause[0]);
    return out;
}

TEST(PhoneGoodness, PhonesSaidAsWrittenScoreFullAndThePausesAroundThemDoNotCount) {
    // Two words, "A B" and "C", each phone 9 frames, pauses around and between them; the word
    // alignment put each word's ends a few frames into the pauses.
    std::vector<int> said = Said({A, B}, 9);
    const std::vector<int> second = Said({C}, 9, 0);
    said.insert(said.end(), second.begin(), second.end());
    said.insert(said.end(), 6, Pause[0]);
    Frames frames(said);
    const std::vector<WordToJudge> words = {{3, 26, {Phone(A), Phone(B)}}, {24, 35, {Phone(C)}}};
    const auto goodness = JudgePhones(frames.View(), words, Pause, 1.0);
    ASSERT_EQ(goodness.size(), 2u);
    ASSERT_EQ(goodness[0].size(), 2u);
    for (const auto& word : goodness)
        for (const double phone : word) EXPECT_NEAR(phone, 0.0, 0.05);
    EXPECT_FLOAT_EQ(PhoneScoreOfGoodness(goodness[0][1]), 100.0f);
}

TEST(PhoneGoodness, APhoneSaidAsACommonSubstituteFallsBelowByHowMuchBetterThatFits) {
    // "A B" with C said in B's place: B's senones cost 5 nats more than C's there.
    Frames frames(Said({A, C}, 9));
    frames.Cost(3, 15, 17, 5).Cost(4, 18, 20, 5).Cost(5, 21, 23, 5);
    const std::vector<WordToJudge> words = {{4, 25, {Phone(A), Phone(B, &C)}}};
    const auto goodness = JudgePhones(frames.View(), words, Pause, 1.0);
    EXPECT_NEAR(goodness[0][0], 0.0, 0.05);
    EXPECT_NEAR(goodness[0][1], -5.0, 0.3);
    EXPECT_LT(PhoneScoreOfGoodness(goodness[0][1]), 30.0f);
    // Scores of half a nat a unit: half as far below.
    EXPECT_NEAR(JudgePhones(frames.View(), words, Pause, 0.5)[0][1], -2.5, 0.2);
}

TEST(PhoneGoodness, AnUncommonRivalCountsOnlyBeyondItsHandicap) {
    // The same, C not being a common substitute for B: only what C fits better beyond 3 nats a
    // frame counts (5 - 3); fitting 2 nats better, it does not count at all.
    Frames clear(Said({A, C}, 9));
    clear.Cost(3, 15, 17, 5).Cost(4, 18, 20, 5).Cost(5, 21, 23, 5);
    const std::vector<WordToJudge> words = {{4, 25, {Phone(A), Phone(B)}}};
    EXPECT_NEAR(JudgePhones(clear.View(), words, Pause, 1.0)[0][1], -2.0, 0.3);
    Frames close(Said({A, C}, 9));
    close.Cost(3, 15, 17, 2).Cost(4, 18, 20, 2).Cost(5, 21, 23, 2);
    EXPECT_NEAR(JudgePhones(close.View(), words, Pause, 1.0)[0][1], 0.0, 0.05);
}

TEST(PhoneGoodness, AShortPhoneIsJudgedOnEightFramesAtLeast) {
    // B said as C in 4 frames: its 5 nats a frame behind are shared over 8 frames.
    std::vector<int> said = Said({A}, 9, 6);
    said.resize(15);
    for (const int senone : {6, 7, 7, 8}) said.push_back(senone);
    said.insert(said.end(), 6, Pause[0]);
    Frames frames(said);
    frames.Cost(3, 15, 18, 5).Cost(4, 15, 18, 5).Cost(5, 15, 18, 5);
    const std::vector<WordToJudge> words = {{5, 20, {Phone(A), Phone(B, &C)}}};
    EXPECT_NEAR(JudgePhones(frames.View(), words, Pause, 1.0)[0][1], -2.5, 0.4);
}

TEST(PhoneGoodness, ABoundaryThatCouldGoEitherWayMovesAPhoneByALittle) {
    // "A B" with B said as C; on the frame between them A's last state and B's first fit alike,
    // 2 nats below the best, give or take 0.2 (scores in tenths of a nat). The best path alone
    // would hand that frame to B or to A as the 0.2 changes sign, moving B by 0.5 nats a frame
    // (a frame at 0 among nine at -5); weighed by how likely it is B's, B moves by far less.
    const auto judge = [](int change) {
        Frames frames(Said({A, C}, 9), 1000);
        frames.Cost(3, 15, 17, 50).Cost(4, 18, 20, 50).Cost(5, 21, 23, 50);
        frames.Cost(C[0], 14, 14, 1000).Cost(A[2], 14, 14, 20).Cost(B[0], 14, 14, 20 + change);
        const std::vector<WordToJudge> words = {{4, 25, {Phone(A), Phone(B, &C)}}};
        return JudgePhones(frames.View(), words, Pause, 0.1)[0];
    };
    const auto earlier = judge(-2);
    const auto later = judge(2);
    EXPECT_LT(earlier[1], -4.0);
    EXPECT_LT(std::abs(earlier[1] - later[1]), 0.2);
    EXPECT_LT(std::abs(earlier[0] - later[0]), 0.2);
}

TEST(PhoneGoodness, WordsThatCannotBeJudgedGiveNothing) {
    Frames frames(Said({A, B}, 9));
    struct Case {
        const char* name;
        std::vector<WordToJudge> words;
        PhoneStates pause;
    };
    const std::vector<Case> cases = {
        {"a word without phones", {{4, 25, {Phone(A)}}, {26, 28, {}}}, Pause},
        {"a phone without states", {{4, 25, {Phone(A), PhoneToJudge{}}}}, Pause},
        {"past the last frame", {{4, 40, {Phone(A), Phone(B)}}}, Pause},
        {"before the first frame", {{-1, 25, {Phone(A), Phone(B)}}}, Pause},
        {"reversed", {{25, 4, {Phone(A), Phone(B)}}}, Pause},
        {"no pause senones", {{4, 25, {Phone(A), Phone(B)}}}, {}},
    };
    for (const Case& c : cases) {
        const auto goodness = JudgePhones(frames.View(), c.words, c.pause, 1.0);
        ASSERT_EQ(goodness.size(), c.words.size()) << c.name;
        for (std::size_t w = 0; w < c.words.size(); ++w) {
            ASSERT_EQ(goodness[w].size(), c.words[w].phones.size()) << c.name;
            for (const double phone : goodness[w]) EXPECT_EQ(phone, -INFINITY) << c.name;
        }
    }
    EXPECT_TRUE(JudgePhones(frames.View(), {}, Pause, 1.0).empty());
    const std::vector<WordToJudge> words = {{4, 25, {Phone(A), Phone(B)}}};
    EXPECT_EQ(JudgePhones(SenoneFrames{}, words, Pause, 1.0)[0][0], -INFINITY);
}

TEST(PhoneGoodness, JitteredScoresMoveByAFewUnitsInAPatternOfTheirSeed) {
    Frames frames(Said({A, B, C}, 9));
    const SenoneFrames plain = frames.View();
    const SenoneFrames one = plain.Jittered(1, 3);
    const SenoneFrames again = plain.Jittered(1, 3);
    const SenoneFrames other = plain.Jittered(2, 3);
    int moved = 0;
    int differs = 0;
    for (int t = 0; t < plain.Frames(); ++t)
        for (int k = 0; k < plain.Senones(); ++k) {
            const int change = one.At(t, k) - plain.At(t, k);
            EXPECT_LE(std::abs(change), 3);
            EXPECT_EQ(one.At(t, k), again.At(t, k));
            EXPECT_EQ(plain.Jittered(1, 0).At(t, k), plain.At(t, k));
            moved += change != 0;
            differs += one.At(t, k) != other.At(t, k);
        }
    const int all = plain.Frames() * plain.Senones();
    EXPECT_GT(moved, all / 2);
    EXPECT_GT(differs, all / 2);
}

TEST(PhoneGoodness, ScoreFallsGentlyToTheKneeAndSteeplyBelowIt) {
    struct Case {
        double goodness;
        float score;
    };
    for (const Case c : {Case{0.0, 100}, Case{-0.75, 100}, Case{-1.375, 85}, Case{-2.0, 70}, Case{-4.0, 35},
                         Case{-6.0, 0}, Case{-20.0, 0}, Case{-INFINITY, 0}})
        EXPECT_FLOAT_EQ(PhoneScoreOfGoodness(c.goodness), c.score) << c.goodness;
}

TEST(PhoneGoodness, CommonSubstitutesOfMandarinSpeakingLearners) {
    struct Case {
        const char* phone;
        const char* said;
        bool common;
    };
    for (const Case c :
         {Case{"TH", "S", true}, Case{"DH", "Z", true}, Case{"V", "W", true}, Case{"L", "R", true},
          Case{"R", "L", true}, Case{"N", "L", true}, Case{"NG", "N", true}, Case{"IH", "IY", true},
          Case{"AE", "EH", true}, Case{"Z", "S", true}, Case{"TH", "K", false}, Case{"S", "Z", false},
          Case{"M", "N", false}, Case{"XX", "S", false}})
        EXPECT_EQ(LearnersSayInstead(c.phone, c.said), c.common) << c.phone << " as " << c.said;
}

}  // namespace
}  // namespace quillora::scorer
