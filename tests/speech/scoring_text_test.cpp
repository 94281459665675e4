/*
 * Checks the text side of speech scoring with no network or audio: a sentence becomes a request
 * address, a score becomes a band, the scorer's JSON reply becomes a VoiceResult, and a local path
 * becomes an address. Most of it drives ReadScoringReply, through two tables of cases whose rows
 * pair an input with the expected outcome. Detail and ReplyAround build the word-detail inputs,
 * setting the detail under test between two sound ones so that damage to its neighbours would
 * show. Each test fills its own VoiceResult; only constant strings are shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/url_text.hpp"
#include "platform/json/json_record.hpp"
#include "speech/voice_scoring.hpp"

namespace quillora {
namespace {

TEST(ScoringText, EscapesTheSentenceForTheQuery) {
    // A space becomes a plus, hex digits are lower case, and text is escaped byte by byte: the two
    // UTF-8 bytes of the accented e give %c3%a9. Control characters are escaped at both ends of
    // the ASCII range, 0x1f and 0x7f.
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
    // Guards the literal itself: a character lost while editing its backslash escapes would
    // otherwise just go untested in the loop below.
    ASSERT_EQ(reserved.size(), 25u);
    for (char c : reserved) {
        // Room for the percent sign, two digits and the terminator; a comma, 0x2c, gives "%2c".
        // The cast to unsigned char keeps a negative char from being widened to more than two
        // digits.
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%%%02x", static_cast<unsigned char>(c));
        EXPECT_EQ(EscapeQueryText(std::string(1, c)), hex) << c;
    }
    // The flag that asks for each word's times and sounds follows the text; an ampersand of the
    // text is escaped, so the text cannot add flags of its own.
    EXPECT_EQ(ScoringAddress("http://s/api/", "It's fine."),
              "http://s/api/ERS?stext=It%27s+fine.&detail=phones");
    // An empty sentence still yields a complete address, with stext present but empty.
    EXPECT_EQ(ScoringAddress("http://s/api/", ""), "http://s/api/ERS?stext=&detail=phones");
    EXPECT_EQ(ScoringAddress("http://s/api/", "a&detail=none"),
              "http://s/api/ERS?stext=a%26detail%3dnone&detail=phones");
}

TEST(ScoringText, BandsOnTheFloatScore) {
    // Each band includes its lower bound: 60, 70 and 80 open bands 1, 2 and 3. Nothing is rounded
    // first, so 59.99 stays in band 0, and scores outside 0 to 100 fall into the nearest end band.
    const std::pair<float, int> cases[] = {{59.99f, 0}, {60.0f, 1},  {69.99f, 1}, {70.0f, 2}, {79.99f, 2},
                                           {80.0f, 3},  {100.0f, 3}, {-5.0f, 0},  {0.0f, 0},  {1e9f, 3}};
    for (auto [score, band] : cases) EXPECT_EQ(ScoreBand(score), band) << score;
    // NaN compares false with every bound, so it gets its own answer, -1, which is no valid index
    // for a band.
    EXPECT_EQ(ScoreBand(std::numeric_limits<float>::quiet_NaN()), -1);
}

struct ReplyCase {
    // Used as the suffix of the generated test's name, so it must be unique within the table and
    // made of characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    const char* text;
    bool read;
    // Compared only when `read` is true; the 0 in the refused rows is filler.
    float score;
};

class ScoringReply : public ::testing::TestWithParam<ReplyCase> {};

// What every panel counts as a scored attempt: a JSON object whose Score is a finite number.
TEST_P(ScoringReply, IsReadOnlyWithAFiniteScore) {
    const ReplyCase& c = GetParam();
    VoiceResult result;
    // Marker values that no row of the table contains, so a refused reply that had already written
    // part of the result would be noticed.
    result.Id = "earlier";
    result.Score = 55;
    std::string why;
    EXPECT_EQ(ReadScoringReply(c.text, result, &why), c.read) << c.text;
    if (c.read) {
        // Exact comparison works because the accepted scores, such as 72.5 and 77.5, have exact
        // binary forms.
        EXPECT_EQ(result.Score, c.score);
        // Some accepted replies carry no Id; the one left from an earlier result must not survive
        // next to the new score.
        EXPECT_NE(result.Id, "earlier");
    } else {
        // Untouched, and the reason says what was wrong.
        EXPECT_EQ(result.Score, 55);
        EXPECT_EQ(result.Id, "earlier");
        EXPECT_FALSE(why.empty());
    }
}

// A number written as text counts, but "inf" and "nan" as text do not. 1e300 fits a double yet
// overflows a float, so it is refused just as 1e400 is. A negative score is read as it stands,
// without clamping.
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

// One word's detail as the scorer writes it, with `fields` in place of its times and phones.
std::string Detail(const std::string& fields) { return "{\"Word\":\"w\"," + fields + "}"; }
// Members without the enclosing braces, to be joined with commas inside Detail. The word ends at
// 0.81 s, within each recording length the tests pass.
const std::string GoodTimes = R"("Start":0.42,"End":0.81)";
const std::string GoodPhones = R"("Phones":[{"Phone":"TH","Score":12.5},{"Phone":"IH","Score":96}])";

// A reply of three words: the middle one's detail is the case's, the others are sound.
std::string ReplyAround(const std::string& middle) {
    const std::string sound = Detail(GoodTimes + "," + GoodPhones);
    // Three scores for three details: if the counts differed, all details would be ignored and the
    // middle one would never be judged.
    return R"({"Score":70,"WordScores":[90,40,88],"WordDetails":[)" + sound + "," + middle + "," + sound +
           "]}";
}

struct DetailCase {
    const char* name;
    std::string middle;
    bool kept;
};

class WordDetail : public ::testing::TestWithParam<DetailCase> {};

// A detail that does not fit is dropped for its word only, and the score is read all the same.
TEST_P(WordDetail, IsKeptOnlyWhereItFitsTheWordAndTheRecording) {
    const DetailCase& c = GetParam();
    VoiceResult result;
    // The last argument is the recording's length in seconds, against which the times are checked.
    // A null pointer for the reason is accepted.
    ASSERT_TRUE(ReadScoringReply(ReplyAround(c.middle), result, nullptr, 2.0));
    EXPECT_EQ(result.Score, 70);
    // Must stop the test on failure, because the lines below index the list.
    ASSERT_EQ(result.WordDetails.size(), 3u);
    EXPECT_TRUE(result.WordDetails[0].has_value());
    EXPECT_TRUE(result.WordDetails[2].has_value());
    EXPECT_EQ(result.WordDetails[1].has_value(), c.kept) << c.middle;
}

std::string ManyPhones(std::size_t n) {
    std::string phones = R"("Phones":[)";
    // The comma goes before every entry but the first; a trailing one would make the whole reply
    // invalid JSON.
    for (std::size_t i = 0; i < n; ++i) phones += std::string(i ? "," : "") + R"({"Phone":"AH","Score":50})";
    return phones + "]";
}

// The rows sit on both sides of each limit. With a 2.0 s recording an end of 2.005 passes as
// rounding but 2.5 does not; equal start and end are allowed, a reversed pair is not. Times and
// phone scores must be real JSON numbers, unlike the reply's own Score, and MaxSoundsPerWord is
// itself still allowed.
INSTANTIATE_TEST_SUITE_P(
    Details, WordDetail,
    ::testing::Values(
        DetailCase{"Sound", Detail(GoodTimes + "," + GoodPhones), true},
        DetailCase{"NotHeard", Detail(R"("Start":0.81,"End":0.81,)" + GoodPhones), true},
        DetailCase{"AtTheEnd", Detail(R"("Start":1.5,"End":2.0,)" + GoodPhones), true},
        DetailCase{"RoundedPastTheEnd", Detail(R"("Start":1.5,"End":2.005,)" + GoodPhones), true},
        DetailCase{"NegativeStart", Detail(R"("Start":-0.1,"End":0.5,)" + GoodPhones), false},
        DetailCase{"Reversed", Detail(R"("Start":0.9,"End":0.5,)" + GoodPhones), false},
        DetailCase{"PastTheEnd", Detail(R"("Start":1.5,"End":2.5,)" + GoodPhones), false},
        DetailCase{"StartPastTheEnd", Detail(R"("Start":3,"End":3,)" + GoodPhones), false},
        DetailCase{"Huge", Detail(R"("Start":0,"End":1e300,)" + GoodPhones), false},
        DetailCase{"TimeAsText", Detail(R"("Start":"0.1","End":0.5,)" + GoodPhones), false},
        DetailCase{"TimeMissing", Detail(R"("End":0.5,)" + GoodPhones), false},
        DetailCase{"TimeNull", Detail(R"("Start":null,"End":0.5,)" + GoodPhones), false},
        DetailCase{"NoPhones", Detail(GoodTimes + R"(,"Phones":[])"), false},
        DetailCase{"PhonesMissing", Detail(GoodTimes), false},
        DetailCase{"PhonesNotAList", Detail(GoodTimes + R"(,"Phones":{"Phone":"TH","Score":1})"), false},
        DetailCase{"UnknownPhone", Detail(GoodTimes + R"(,"Phones":[{"Phone":"XX","Score":50}])"), false},
        DetailCase{"PhoneWithStress", Detail(GoodTimes + R"(,"Phones":[{"Phone":"IH1","Score":50}])"), false},
        DetailCase{"PhoneAsNumber", Detail(GoodTimes + R"(,"Phones":[{"Phone":7,"Score":50}])"), false},
        DetailCase{"ScoreAbove100", Detail(GoodTimes + R"(,"Phones":[{"Phone":"TH","Score":100.5}])"), false},
        DetailCase{"ScoreBelowZero", Detail(GoodTimes + R"(,"Phones":[{"Phone":"TH","Score":-1}])"), false},
        DetailCase{"ScoreAsText", Detail(GoodTimes + R"(,"Phones":[{"Phone":"TH","Score":"50"}])"), false},
        DetailCase{"ScoreMissing", Detail(GoodTimes + R"(,"Phones":[{"Phone":"TH"}])"), false},
        DetailCase{"PhoneNotAnObject", Detail(GoodTimes + R"(,"Phones":["TH"])"), false},
        DetailCase{"AsManyPhonesAsAWordHas", Detail(GoodTimes + "," + ManyPhones(MaxSoundsPerWord)), true},
        DetailCase{"MorePhonesThanAnyWord", Detail(GoodTimes + "," + ManyPhones(MaxSoundsPerWord + 1)),
                   false},
        DetailCase{"NotAnObject", "[0.42,0.81]", false}, DetailCase{"Null", "null", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScoringText, DetailsWhoseCountDoesNotFitTheWordScoresAreIgnoredWhole) {
    // Has no "Word" member, which shows that a detail is kept without one.
    const std::string word = "{" + GoodTimes + "," + GoodPhones + "}";
    // The second value is the expected size of WordDetails. Two scores with one detail give 0, not
    // 1: on a mismatch the whole list is dropped while the reply is still read.
    const std::pair<std::string, std::size_t> cases[] = {
        {R"({"Score":70,"WordScores":[90,40],"WordDetails":[)" + word + "," + word + "]}", 2},
        {R"({"Score":70,"WordScores":[90,40],"WordDetails":[)" + word + "]}", 0},
        {R"({"Score":70,"WordScores":[90],"WordDetails":[)" + word + "," + word + "]}", 0},
        {R"({"Score":70,"WordDetails":[)" + word + "]}", 0},
        {R"({"Score":70,"WordScores":[90],"WordDetails":)" + word + "}", 0},
        {R"({"Score":70,"WordScores":[90]})", 0},
        {R"({"Score":70,"WordScores":[90],"wordDetails":[)" + word + "]}", 1},  // any letter case
    };
    for (const auto& [text, words] : cases) {
        VoiceResult result;
        ASSERT_TRUE(ReadScoringReply(text, result, nullptr, 5.0)) << text;
        EXPECT_EQ(result.WordDetails.size(), words) << text;
    }
    // A number beyond a double is no JSON at all: the reply is refused whole, like one whose
    // Score is such a number.
    VoiceResult refused;
    // Compare the "Huge" row above: 1e300 is still a valid double, so there only that word's
    // detail is lost.
    EXPECT_FALSE(ReadScoringReply(ReplyAround(Detail(R"("Start":0,"End":1e400,)" + GoodPhones)), refused));
    // What a kept detail holds.
    VoiceResult result;
    // Called without a recording length, and the detail is still kept.
    ASSERT_TRUE(ReadScoringReply(R"({"Score":70,"WordScores":[40],"WordDetails":[)" + word + "]}", result));
    ASSERT_TRUE(result.WordDetails[0]);
    const WordSounds& sounds = *result.WordDetails[0];
    EXPECT_DOUBLE_EQ(sounds.start, 0.42);
    EXPECT_DOUBLE_EQ(sounds.end, 0.81);
    EXPECT_TRUE(sounds.Heard());
    ASSERT_EQ(sounds.sounds.size(), 2u);
    EXPECT_EQ(sounds.sounds[0].phone, "TH");
    EXPECT_FLOAT_EQ(sounds.sounds[0].score, 12.5f);
    EXPECT_EQ(sounds.sounds[1].phone, "IH");
    // The learning record is made of the five members only.
    EXPECT_EQ(WriteJson(result),
              R"({"Id":null,"AudioUrl":null,"ImageUrl":null,"Score":70.0,"WordScores":[40.0]})");
}

TEST(ScoringText, AWordEndingWithinTheScorersRoundingEndsAtTheRecordingsEnd) {
    VoiceResult result;
    ASSERT_TRUE(ReadScoringReply(ReplyAround(Detail(R"("Start":1.5,"End":2.005,)" + GoodPhones)), result,
                                 nullptr, 2.0));
    ASSERT_TRUE(result.WordDetails[1]);
    // The tolerance lets the detail in but is not passed on: 2.005 is stored as 2.0, so the end
    // never lies past the recording.
    EXPECT_DOUBLE_EQ(result.WordDetails[1]->end, 2.0);
}

TEST(ScoringText, LocalFilesAsAddresses) {
    EXPECT_EQ(FileAddress("/tmp/quillora/myfile.wav"), "file:///tmp/quillora/myfile.wav");
    // In a path a space becomes %20, not the plus used in the query, and the slashes stay as they
    // are.
    EXPECT_EQ(FileAddress("/tmp/my cache/3temp.wav"), "file:///tmp/my%20cache/3temp.wav");
}

}  // namespace
}  // namespace quillora
