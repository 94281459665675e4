// Which sentences the lesson audio follows, and where ‹ and › take it.
#include "lesson/sentence_times.hpp"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// One row's begin and end in milliseconds. An unset span stands for a row whose lesson data
// carries no time code.
struct Code {
    std::optional<std::pair<std::int32_t, std::int32_t>> span;
};

// The place of a code in `codes` becomes its row number, so the rows expected by the tests are
// plain indices into this list.
std::vector<LessonSentences> Lines(const std::vector<Code>& codes) {
    std::vector<LessonSentences> lines(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // A row without a span keeps `timeCode_Normal` as it was constructed, which differs from a
        // code of 0 to 0; the cases try both.
        if (codes[i].span)
            lines[i].timeCode_Normal = timeCodeNormal{codes[i].span->first, codes[i].span->second};
    }
    return lines;
}

// Rows come out in the order of `Spans()`, so comparing this list checks which rows are followed
// and their time order at once.
std::vector<int> Followed(const SentenceTimes& times) {
    std::vector<int> rows;
    for (const SentenceSpan& s : times.Spans()) rows.push_back(s.row);
    return rows;
}

struct FollowCase {
    const char* what;
    std::vector<Code> codes;
    std::vector<int> followed;
};

class FollowedRows : public ::testing::TestWithParam<FollowCase> {};

// The audio is 10 s long in every case; the good rows around a bad one are followed.
TEST_P(FollowedRows, LeaveOutTheRowsWhoseCodesCannotBeRight) {
    EXPECT_EQ(Followed(SentenceTimes::Of(Lines(GetParam().codes), 10000)), GetParam().followed)
        << GetParam().what;
}

using P = std::pair<std::int32_t, std::int32_t>;

// Touching is no overlap: one row ends at 2000 and the next begins there, and both stay. Rows
// 2500–4000 and 3500–5000 share 3500–4000, so both fall. A span 0–9000 takes the rows it covers
// down with it, though these do not overlap each other. At the end of the audio 10200 is 200 ms
// over and still passes, while 12000 is 2000 ms over and does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowedRows,
    ::testing::Values(
        FollowCase{"all good, touching", {{P{120, 2000}}, {P{2000, 4000}}, {P{4700, 6000}}}, {0, 1, 2}},
        FollowCase{"missing", {{P{0, 2000}}, {std::nullopt}, {P{4700, 6000}}}, {0, 2}},
        FollowCase{
            "all zero (the keys there, no values)", {{P{0, 2000}}, {P{0, 0}}, {P{4700, 6000}}}, {0, 2}},
        FollowCase{"negative", {{P{0, 2000}}, {P{-500, 3000}}, {P{4700, 6000}}}, {0, 2}},
        FollowCase{"reversed", {{P{0, 2000}}, {P{4000, 2500}}, {P{4700, 6000}}}, {0, 2}},
        FollowCase{"empty", {{P{0, 2000}}, {P{3000, 3000}}, {P{4700, 6000}}}, {0, 2}},
        FollowCase{"overlapping: neither",
                   {{P{0, 2000}}, {P{2500, 4000}}, {P{3500, 5000}}, {P{6000, 7000}}},
                   {0, 3}},
        FollowCase{"one over several: none of them",
                   {{P{0, 9000}}, {P{1000, 2000}}, {P{3000, 4000}}, {P{9500, 9900}}},
                   {3}},
        FollowCase{"past the audio's end", {{P{0, 2000}}, {P{9000, 12000}}}, {0}},
        FollowCase{"just past the end, within a frame or two", {{P{0, 2000}}, {P{9000, 10200}}}, {0, 1}},
        FollowCase{"out of order: followed in time order",
                   {{P{4000, 5000}}, {P{0, 2000}}, {P{2000, 3000}}},
                   {1, 2, 0}}));

// A span holds its begin but not its end, so 1999 is in the first sentence and 2000 is in none.
// The second row has no code, and the span after it still answers with 2, its row number in the
// lesson, not its place among the spans.
TEST(SentenceTimes, TheRowAtAPositionIsTheOneWhoseSpanHoldsIt) {
    const SentenceTimes times =
        SentenceTimes::Of(Lines({{P{120, 2000}}, {std::nullopt}, {P{2700, 4000}}, {P{4700, 6000}}}), 6500);
    EXPECT_EQ(times.RowAt(0), std::nullopt) << "the lead-in before the first sentence";
    EXPECT_EQ(times.RowAt(120), 0);
    EXPECT_EQ(times.RowAt(1999), 0);
    EXPECT_EQ(times.RowAt(2000), std::nullopt) << "the pause after it: end is not in the span";
    EXPECT_EQ(times.RowAt(2690), 2) << "a hair before a begin counts as in it";
    EXPECT_EQ(times.RowAt(3000), 2);
    EXPECT_EQ(times.RowAt(6000), std::nullopt);
    EXPECT_EQ(times.RowAt(-5), std::nullopt);
}

// In a pause ‹ counts from the sentence before it: at 4300 the second was playing, so ‹ goes to
// the first, at 120. The first sentence has nothing before it and gives its own begin.
TEST(SentenceTimes, PreviousAndNextGoToTheNeighboursOfTheSentencePlaying) {
    const SentenceTimes times =
        SentenceTimes::Of(Lines({{P{120, 2000}}, {P{2700, 4000}}, {P{4700, 6000}}}), 6500);
    EXPECT_EQ(times.NextBegin(0), 120) << "before the first: the first";
    EXPECT_EQ(times.PreviousBegin(0), 120);
    EXPECT_EQ(times.NextBegin(1000), 2700);
    EXPECT_EQ(times.PreviousBegin(1000), 120) << "in the first: its own begin";
    EXPECT_EQ(times.PreviousBegin(3000), 120);
    EXPECT_EQ(times.NextBegin(3000), 4700);
    EXPECT_EQ(times.PreviousBegin(4300), 120) << "in the pause after the second: the second was playing";
    EXPECT_EQ(times.NextBegin(4300), 4700);
    EXPECT_EQ(times.NextBegin(5000), std::nullopt) << "nothing after the last";
    EXPECT_EQ(times.PreviousBegin(5000), 2700);
    // After a seek the position may come back a hair before the begin: › moves on all the same.
    EXPECT_EQ(times.NextBegin(2699), 4700);
    // 2699 already counts as the second sentence, which begins at 2700, so the one before it is
    // the first.
    EXPECT_EQ(times.PreviousBegin(2699), 120);

    // With no row to follow, lookups answer with no value rather than with 0, which would be a
    // real position.
    const SentenceTimes none = SentenceTimes::Of(Lines({{std::nullopt}}), 6500);
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.NextBegin(0), std::nullopt);
    EXPECT_EQ(none.PreviousBegin(0), std::nullopt);
    EXPECT_EQ(none.RowAt(100), std::nullopt);
}

}  // namespace
}  // namespace quillora
