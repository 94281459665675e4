/*
 * Checks how written text becomes spoken words. SpokenForm gives the main reading of one written
 * piece and SpokenForms gives every accepted one; SentenceWords splits a sentence at white space
 * and attaches both to each word. The tables drive the first two, and the tests after them cover
 * splitting, damaged UTF-8 and the number helpers. Expected readings are written as one string, so
 * word lists are joined with single spaces before comparing.
 */
#include "services/scorer/sentence_words.hpp"

#include <gtest/gtest.h>

#include "services/scorer/number_words.hpp"

namespace quillora::scorer {
namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

struct SpokenCase {
    const char* written;
    const char* spoken;
};

class SpokenFormOf : public ::testing::TestWithParam<SpokenCase> {};

// A case is named after what a reader says, in letters and digits ("7_twenty_one").
std::string SpokenCaseName(const ::testing::TestParamInfo<SpokenCase>& info) {
    // Starting with the index keeps names apart even when two cases are spoken alike, as "Dr." and
    // "dr" are. It also means the name is never empty when its last character is looked at below.
    std::string name = std::to_string(info.index) + "_";
    for (const char c : std::string(info.param.spoken)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    return name;
}

TEST_P(SpokenFormOf, IsWhatAReaderSays) {
    EXPECT_EQ(Joined(SpokenForm(GetParam().written)), GetParam().spoken) << GetParam().written;
}

// Covers curly quotes, hyphens and slashes that split a word, an accent written as its own
// combining character, and full-width letters. "Dr." is spelled out with or without its full stop,
// while "Mr." stays "mr".
INSTANTIATE_TEST_SUITE_P(
    Words, SpokenFormOf,
    ::testing::Values(SpokenCase{"Hello,", "hello"}, SpokenCase{"\u201cHello!\u201d", "hello"},
                      SpokenCase{"don\u2019t", "don't"}, SpokenCase{"\u2018quoted\u2019", "'quoted'"},
                      SpokenCase{"well-known", "well known"}, SpokenCase{"up\u2014and", "up and"},
                      SpokenCase{"and/or", "and or"}, SpokenCase{"Caf\u00e9", "cafe"},
                      SpokenCase{"nai\u0308ve", "naive"}, SpokenCase{"Stra\u00dfe", "strasse"},
                      SpokenCase{"Dr.", "doctor"}, SpokenCase{"dr", "doctor"}, SpokenCase{"Mr.", "mr"},
                      SpokenCase{"vs.", "versus"}, SpokenCase{"a.m.", "a m"}, SpokenCase{"U.S.A.", "u s a"},
                      SpokenCase{"R&D", "r and d"}, SpokenCase{"&", "and"}, SpokenCase{"\uFF28\uFF49", "hi"}),
    SpokenCaseName);

INSTANTIATE_TEST_SUITE_P(
    Numbers, SpokenFormOf,
    ::testing::Values(
        SpokenCase{"0", "zero"}, SpokenCase{"7", "seven"}, SpokenCase{"21", "twenty one"},
        SpokenCase{"105", "one hundred five"}, SpokenCase{"1,000", "one thousand"},
        SpokenCase{"1,234,567", "one million two hundred thirty four thousand five hundred sixty seven"},
        SpokenCase{"1000", "one thousand"}, SpokenCase{"1999", "nineteen ninety nine"},
        SpokenCase{"1900", "nineteen hundred"}, SpokenCase{"1905", "nineteen oh five"},
        SpokenCase{"2005", "two thousand five"}, SpokenCase{"2024.", "twenty twenty four"},
        SpokenCase{"3000", "three thousand"}, SpokenCase{"007", "zero zero seven"},
        SpokenCase{"3.14", "three point one four"}, SpokenCase{"1st", "first"}, SpokenCase{"2nd", "second"},
        SpokenCase{"3rd", "third"}, SpokenCase{"12th", "twelfth"}, SpokenCase{"20th", "twentieth"},
        SpokenCase{"21st", "twenty first"}, SpokenCase{"100th", "one hundredth"},
        SpokenCase{"1990s", "nineteen nineties"}, SpokenCase{"\u201990s", "nineties"},
        SpokenCase{"80's", "eighties"}, SpokenCase{"$5", "five dollars"}, SpokenCase{"$1", "one dollar"},
        SpokenCase{"$4.50", "four dollars fifty"}, SpokenCase{"\u20ac20", "twenty euros"},
        SpokenCase{"50%", "fifty percent"}, SpokenCase{"10:30", "ten thirty"},
        SpokenCase{"9:05", "nine oh five"}, SpokenCase{"7:00", "seven o'clock"},
        SpokenCase{"5pm", "five p m"}, SpokenCase{"(1)", "one"}, SpokenCase{"1-2", "one two"},
        SpokenCase{"1,2", "one two"}, SpokenCase{"mp3", "mp three"},
        SpokenCase{"12345678901234567",
                   "one two three four five six seven eight nine zero one two three four five six seven"}),
    SpokenCaseName);

TEST(SentenceWords, OneWordPerWhiteSpacePieceWithALetterOrDigit) {
    // The dash, the emoji and the lone exclamation mark hold no letter or digit and give no word,
    // which leaves seven. The written form keeps its punctuation; only the spoken form drops it.
    const auto words =
        SentenceWords("\u201cI can\u2019t pay $21,\u201d she said \u2014 twice\u2026 \U0001F600 !");
    std::vector<std::string> written;
    for (const auto& word : words) written.push_back(word.written);
    EXPECT_EQ(written, (std::vector<std::string>{"\u201cI", "can\u2019t", "pay", "$21,\u201d", "she", "said",
                                                 "twice\u2026"}));
    EXPECT_EQ(Joined(words[3].spoken), "twenty one dollars");
}

TEST(SentenceWords, UnicodeSpacesSeparateWordsAndAnyScriptCountsAsLetters) {
    // The separators are a no-break space, an ideographic space, an em space and a tab, with a
    // line break at the end that must not add an empty word.
    const auto words = SentenceWords(
        "caf\u00e9\u00a0au\u3000lait\u2003\u4f60\u597d\t\u041f\u0440\u0438\u0432\u0435\u0442\n");
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[0].written, "caf\u00e9");
    EXPECT_EQ(words[3].written, "\u4f60\u597d");
    EXPECT_EQ(words[4].written, "\u041f\u0440\u0438\u0432\u0435\u0442");
}

TEST(SentenceWords, PunctuationAloneIsNotAWord) { EXPECT_TRUE(SentenceWords(" ... \u2014 ").empty()); }

TEST(SentenceWords, MalformedUtf8NeitherCrashesNorJoinsWords) {
    // Each word ends in a character that breaks off early. A decoder that took the following space
    // as the missing byte would join two words, and the last one would lead it past the end of the
    // text.
    const auto words = SentenceWords("ab\xc3 cd\xe2\x80 e\xf0\x9f");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(Joined(words[0].spoken), "ab");
    EXPECT_EQ(Joined(words[1].spoken), "cd");
}

TEST(NumberWords, YearsAndAmounts) {
    EXPECT_TRUE(LooksLikeYear("1066") == false);
    EXPECT_TRUE(LooksLikeYear("1492"));
    EXPECT_TRUE(LooksLikeYear("2099"));
    EXPECT_FALSE(LooksLikeYear("2100"));
    EXPECT_FALSE(LooksLikeYear("0199"));
    // The first 27 characters are enough to show that the top group of a 15-digit number is read
    // as trillions.
    EXPECT_EQ(Joined(SpellCardinal(999'999'999'999'999ULL)).substr(0, 27), "nine hundred ninety nine tr");
    EXPECT_EQ(Joined(SpellYear(2010)), "twenty ten");
    EXPECT_EQ(Joined(SpellYear(1800)), "eighteen hundred");
}

}  // namespace
}  // namespace quillora::scorer

namespace quillora::scorer {
namespace {

struct ReadingsCase {
    const char* name;
    const char* written;
    // The order matters and so does the count: a reading too many fails the test just like one
    // that is missing.
    std::vector<const char*> readings;  // every accepted way of saying it, the main one first
};

class SpokenFormsOf : public ::testing::TestWithParam<ReadingsCase> {};

TEST_P(SpokenFormsOf, AreTheCommonWaysOfSayingIt) {
    std::vector<std::string> got;
    for (const auto& reading : SpokenForms(GetParam().written)) {
        std::string joined;
        for (const std::string& word : reading) joined += (joined.empty() ? "" : " ") + word;
        got.push_back(joined);
    }
    // The expected readings are turned into strings first, since comparing the pointers would
    // compare addresses and not text.
    EXPECT_EQ(got, std::vector<std::string>(GetParam().readings.begin(), GetParam().readings.end()));
}

// Past the half hour the clock is also read towards the next hour: 9:45 has 60 - 45 = 15 minutes
// left, so "quarter to ten", and 11:50 has ten, so "ten to twelve". The main reading of a year
// varies: 2015 starts with "twenty fifteen", but 2005 with "two thousand five".
INSTANTIATE_TEST_SUITE_P(
    Numbers, SpokenFormsOf,
    ::testing::Values(
        ReadingsCase{
            "Year2015", "2015", {"twenty fifteen", "two thousand fifteen", "two thousand and fifteen"}},
        ReadingsCase{"Year2005", "2005", {"two thousand five", "two thousand and five", "twenty oh five"}},
        ReadingsCase{"Year1968", "1968", {"nineteen sixty eight"}},
        ReadingsCase{"HalfPast", "7:30", {"seven thirty", "half past seven"}},
        ReadingsCase{"QuarterPast", "9:15", {"nine fifteen", "quarter past nine", "a quarter past nine"}},
        ReadingsCase{"QuarterTo", "9:45", {"nine forty five", "quarter to ten", "a quarter to ten"}},
        ReadingsCase{"MinutesTo", "11:50", {"eleven fifty", "ten to twelve"}},
        ReadingsCase{"OClock", "6:00", {"six o'clock", "six"}},
        ReadingsCase{
            "DollarsAndCents",
            "$4.50",
            {"four dollars fifty", "four fifty", "four dollars and fifty cents", "four dollars fifty cents"}},
        ReadingsCase{"Dollars", "$12", {"twelve dollars"}},
        ReadingsCase{"Hundreds", "250", {"two hundred fifty", "two hundred and fifty"}},
        ReadingsCase{"AHundred", "100", {"one hundred", "a hundred"}},
        ReadingsCase{"Ordinal", "3rd", {"third", "the third"}},
        ReadingsCase{"Decimal", "3.14", {"three point one four"}}, ReadingsCase{"Word", "Hello,", {"hello"}}),
    [](const ::testing::TestParamInfo<ReadingsCase>& info) { return std::string(info.param.name); });

TEST(SentenceWords, AlternativesAreTheOtherReadings) {
    const auto words = SentenceWords("Opened in 2015.");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_TRUE(words[0].alternatives.empty());
    EXPECT_EQ(words[2].spoken, (std::vector<std::string>{"twenty", "fifteen"}));
    // Of the three readings of 2015 the main one is in spoken, so two remain here in their order.
    // A word with a single reading has none.
    ASSERT_EQ(words[2].alternatives.size(), 2u);
    EXPECT_EQ(words[2].alternatives[0], (std::vector<std::string>{"two", "thousand", "fifteen"}));
}

}  // namespace
}  // namespace quillora::scorer
