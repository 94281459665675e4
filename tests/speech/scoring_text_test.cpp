/*
 * Checks the text side of scoring: how a sentence is escaped into the request address, how a score
 * falls into a band, and which replies are accepted. Reply handling is table-driven, with one
 * named case for each form of JSON. A refused reply must leave the caller's earlier result as it
 * was, which the test proves by filling that result in beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/url_text.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {
namespace {

TEST(ScoringText, EscapesTheSentenceForTheQuery) {
    // A space becomes "+", and hex digits are lower case. Escaping works on bytes, so the two
    // UTF-8 bytes of an accented letter give two escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"It's fine.", "It%27s+fine."},
        {"Yes, please", "Yes%2c+please"},
        {"Really?", "Really%3f"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {"", ""},
        {"a-b_c~d*e(f).g", "a-b_c~d*e(f).g"},
        {"tab\there\nnew", "tab%09here%0anew"},
        {"\x7f", "%7f"},
        {"\x1f", "%1f"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeQueryText(in), out) << in;
    // The 25 reserved characters.
    const std::string reserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    // Guards the literal above, where the escaped quote and backslash make a lost character easy
    // to miss.
    ASSERT_EQ(reserved.size(), 25u);
    for (char c : reserved) {
        char hex[4];
        // "%%" prints the percent sign and "%02x" two digits, which with the ending zero fill the
        // four bytes. The cast keeps the value from being negative where char is signed.
        std::snprintf(hex, sizeof(hex), "%%%02x", static_cast<unsigned char>(c));
        EXPECT_EQ(EscapeQueryText(std::string(1, c)), hex) << c;
    }
    // "ERS" is joined straight onto the base, so the base has to end in a slash.
    EXPECT_EQ(ScoringAddress("http://s/api/", "It's fine."), "http://s/api/ERS?stext=It%27s+fine.");
    EXPECT_EQ(ScoringAddress("http://s/api/", ""), "http://s/api/ERS?stext=");
}

TEST(ScoringText, BandsOnTheFloatScore) {
    // Each lower limit belongs to the higher band: 60, 70 and 80 start bands 1, 2 and 3. The ends
    // are open, so -5 is band 0 and 1e9 is band 3.
    const std::pair<float, int> cases[] = {{59.99f, 0}, {60.0f, 1},  {69.99f, 1}, {70.0f, 2}, {79.99f, 2},
                                           {80.0f, 3},  {100.0f, 3}, {-5.0f, 0},  {0.0f, 0},  {1e9f, 3}};
    for (auto [score, band] : cases) EXPECT_EQ(ScoreBand(score), band) << score;
    // NaN compares false with every limit, so it gets -1 instead of falling into a real band.
    EXPECT_EQ(ScoreBand(std::numeric_limits<float>::quiet_NaN()), -1);
}

// The score is compared only when read is true; the refused cases just fill it with 0.
struct ReplyCase {
    const char* name;
    const char* text;
    bool read;
    float score;
};

class ScoringReply : public ::testing::TestWithParam<ReplyCase> {};

// What every panel counts as a scored attempt: a JSON object whose Score is a finite number.
TEST_P(ScoringReply, IsReadOnlyWithAFiniteScore) {
    const ReplyCase& c = GetParam();
    VoiceResult result;
    result.Id = "earlier";
    result.Score = 55;
    std::string why;
    EXPECT_EQ(ReadScoringReply(c.text, result, &why), c.read) << c.text;
    if (c.read) {
        EXPECT_EQ(result.Score, c.score);
        // Holds for accepted replies without an Id too, so an old id cannot be attached to a new
        // score.
        EXPECT_NE(result.Id, "earlier");
    } else {
        // Untouched, and the reason says what was wrong.
        EXPECT_EQ(result.Score, 55);
        EXPECT_EQ(result.Id, "earlier");
        EXPECT_FALSE(why.empty());
    }
}

// The key's letter case does not matter, and a number written as text is accepted, but "inf" and
// "nan" are not. 1e300 fits a double yet is beyond the largest float, about 3.4e38, and 1e400 is
// too large even for a double.
INSTANTIATE_TEST_SUITE_P(Replies, ScoringReply,
                         ::testing::Values(ReplyCase{"Whole", R"({"Id":"a","Score":81,"WordScores":[80,82]})",
                                                     true, 81},
                                           ReplyCase{"Fraction", R"({"Score":72.5})", true, 72.5f},
                                           ReplyCase{"Zero", R"({"Score":0,"WordScores":[0,0]})", true, 0},
                                           ReplyCase{"OtherLetterCase", R"({"score":64})", true, 64},
                                           ReplyCase{"NumberAsText", R"({"Score":"77.5"})", true, 77.5f},
                                           ReplyCase{"Negative", R"({"Score":-3})", true, -3},
                                           ReplyCase{"Missing", R"({"Id":"a","WordScores":[80]})", false, 0},
                                           ReplyCase{"Null", R"({"Score":null})", false, 0},
                                           ReplyCase{"Boolean", R"({"Score":true})", false, 0},
                                           ReplyCase{"BeyondAFloat", R"({"Score":1e300})", false, 0},
                                           ReplyCase{"BeyondADouble", R"({"Score":1e400})", false, 0},
                                           ReplyCase{"InfinityAsText", R"({"Score":"inf"})", false, 0},
                                           ReplyCase{"NanAsText", R"({"Score":"nan"})", false, 0},
                                           ReplyCase{"Words", R"({"Score":"eighty"})", false, 0},
                                           ReplyCase{"List", R"({"Score":[80]})", false, 0},
                                           ReplyCase{"Object", R"({"Score":{"value":80}})", false, 0},
                                           ReplyCase{"NotAnObject", "[80]", false, 0},
                                           ReplyCase{"NotJson", "<html>busy</html>", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScoringText, LocalFilesAsAddresses) {
    // The third slash is the start of the absolute path.
    EXPECT_EQ(FileAddress("/tmp/quillora/myfile.wav"), "file:///tmp/quillora/myfile.wav");
    // In a path a space becomes "%20", unlike the "+" used in the query.
    EXPECT_EQ(FileAddress("/tmp/my cache/3temp.wav"), "file:///tmp/my%20cache/3temp.wav");
}

}  // namespace
}  // namespace quillora
