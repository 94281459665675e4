#include "services/scorer/phone_goodness.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillora::scorer {
namespace {

// Three phones of three states each: A (senones 0-2), B (3-5), C (6-8).
const PhoneStates A = {0, 1, 2};
const PhoneStates B = {3, 4, 5};
const PhoneStates C = {6, 7, 8};
const std::vector<PhoneStates> All = {A, B, C};

// Frames where each listed senone fits (score 0) and every other costs `miss` units.
SenoneFrames FramesFitting(const std::vector<int>& senoneOfFrame, std::int32_t miss = -10) {
    SenoneFrames frames;
    frames.senones = 9;
    for (const int fitting : senoneOfFrame)
        for (int k = 0; k < frames.senones; ++k) frames.scores.push_back(k == fitting ? 0 : miss);
    return frames;
}

// Where each phone should lie and what its goodness should be.
struct Expected {
    int firstFrame;
    int lastFrame;
    double goodness;
};

void ExpectPhones(const std::vector<AlignedPhone>& phones, const std::vector<Expected>& expected) {
    ASSERT_EQ(phones.size(), expected.size());
    for (std::size_t p = 0; p < phones.size(); ++p) {
        EXPECT_EQ(phones[p].firstFrame, expected[p].firstFrame) << "phone " << p;
        EXPECT_EQ(phones[p].lastFrame, expected[p].lastFrame) << "phone " << p;
        EXPECT_DOUBLE_EQ(phones[p].goodness, expected[p].goodness) << "phone " << p;
    }
}

TEST(PhoneGoodness, PhonesTakeTheFramesTheirStatesFitAndScoreFullWhereTheyFitBest) {
    // A held for 5 frames, B for 7.
    const SenoneFrames frames = FramesFitting({0, 0, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5});
    const std::vector<PhoneStates> word = {A, B};
    ExpectPhones(AlignPhones(frames, word, All, 0, 11, 1.0), {{0, 4, 0.0}, {5, 11, 0.0}});
}

TEST(PhoneGoodness, APhoneSaidAsAnotherFallsBelowByWhatTheOtherFitsBetterPerFrame) {
    // The word is A B, but C was said in B's place: over B's 6 frames C fits every frame, B's
    // states cost 5 units there and A's 10.
    SenoneFrames frames = FramesFitting({0, 1, 2, 6, 6, 7, 7, 8, 8});
    for (int t = 3; t < 9; ++t)
        for (const int k : B) frames.scores[std::size_t(t * frames.senones + k)] = -5;
    const std::vector<PhoneStates> word = {A, B};
    ExpectPhones(AlignPhones(frames, word, All, 0, 8, 1.0), {{0, 2, 0.0}, {3, 8, -5.0}});
    // Nats per unit scale it; without C among the competitors nothing fits better than B.
    ExpectPhones(AlignPhones(frames, word, All, 0, 8, 0.5), {{0, 2, 0.0}, {3, 8, -2.5}});
    const std::vector<PhoneStates> withoutC = {A, B};
    ExpectPhones(AlignPhones(frames, word, withoutC, 0, 8, 1.0), {{0, 2, 0.0}, {3, 8, 0.0}});
}

TEST(PhoneGoodness, OnlyTheWordsOwnFramesCount) {
    // Frames before and after the word fit C; the word A is frames 2-4.
    const SenoneFrames frames = FramesFitting({6, 6, 0, 1, 2, 6, 6});
    const std::vector<PhoneStates> word = {A};
    ExpectPhones(AlignPhones(frames, word, All, 2, 4, 1.0), {{2, 4, 0.0}});
}

TEST(PhoneGoodness, WordsTooShortOrOutsideTheFramesAreHandled) {
    const SenoneFrames frames = FramesFitting({0, 2, 3, 5, 6, 6});
    struct Case {
        const char* name;
        std::vector<PhoneStates> word;
        int first;
        int last;
        std::size_t phones;  // how many come back
    };
    const std::vector<Case> cases = {
        {"fewer frames than states: one state a phone", {A, B}, 0, 3, 2},
        {"fewer frames than phones", {A, B, C}, 0, 1, 0},
        {"no phones", {}, 0, 5, 0},
        {"a phone without states", {A, PhoneStates{}}, 0, 5, 0},
        {"past the last frame", {A}, 3, 6, 0},
        {"before the first frame", {A}, -1, 2, 0},
        {"reversed", {A}, 4, 2, 0},
    };
    for (const Case& c : cases) {
        const auto phones = AlignPhones(frames, c.word, All, c.first, c.last, 1.0);
        EXPECT_EQ(phones.size(), c.phones) << c.name;
        for (const AlignedPhone& phone : phones) {
            EXPECT_LE(phone.firstFrame, phone.lastFrame) << c.name;
            EXPECT_LE(phone.goodness, 0.0) << c.name;
        }
    }
    // Held to one state each, A takes frames 0-1 and B 2-3 where their states fit.
    const std::vector<PhoneStates> word = {A, B};
    ExpectPhones(AlignPhones(frames, word, All, 0, 3, 1.0), {{0, 1, 0.0}, {2, 3, 0.0}});
    EXPECT_TRUE(AlignPhones(SenoneFrames{}, word, All, 0, 3, 1.0).empty());
}

TEST(PhoneGoodness, ScoreFallsLinearlyFromFullToNothing) {
    struct Case {
        double goodness;
        float score;
    };
    for (const Case c :
         {Case{0.0, 100}, Case{-1.0, 100}, Case{-3.5, 50}, Case{-6.0, 0}, Case{-20.0, 0}, Case{-INFINITY, 0}})
        EXPECT_FLOAT_EQ(PhoneScoreOfGoodness(c.goodness), c.score) << c.goodness;
}

}  // namespace
}  // namespace quillora::scorer
