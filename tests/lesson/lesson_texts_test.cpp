// The Traditional Chinese the lesson screen shows of texts given per language.
#include "lesson/lesson_texts.hpp"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Texts = std::optional<std::vector<textI18N>>;

// Both halves are optional so that a case can leave one out: std::nullopt means the entry lacks
// the field, while "" means it is there but empty, and the table has a case for each on the
// language.
textI18N T(std::optional<std::string> language, std::optional<std::string> value) {
    return textI18N{std::move(language), std::move(value)};
}

// `what` reaches the output only when a case fails; the cases themselves are numbered, since no
// name generator is given. `shown` as std::nullopt means there is nothing to show.
struct ChineseCase {
    const char* what;
    Texts texts;
    std::optional<std::string> shown;
};

class ChineseOfTexts : public ::testing::TestWithParam<ChineseCase> {};

// Optionals are compared whole, so a case that expects std::nullopt also fails on an empty string.
TEST_P(ChineseOfTexts, PicksTheEntryToShow) {
    EXPECT_EQ(ChineseOf(GetParam().texts), GetParam().shown) << GetParam().what;
}

// The order of entries inside a case matters. With en-US, zh-CN and ja there is no zh-TW, en-US is
// passed over as English, and zh-CN comes before ja, so "你好" is expected. "EN_gb" counts as
// English and "eno" does not, so a bare test for the prefix "en" would break the last case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChineseOfTexts,
    ::testing::Values(
        ChineseCase{"no list", std::nullopt, std::nullopt},
        ChineseCase{"an empty list", Texts{std::vector<textI18N>{}}, std::nullopt},
        ChineseCase{"zh-TW", Texts{{T("zh-TW", "你好")}}, "你好"},
        ChineseCase{"zh-TW before another language", Texts{{T("ja", "こんにちは"), T("zh-TW", "你好")}},
                    "你好"},
        ChineseCase{"zh-TW written otherwise", Texts{{T("en", "Hi"), T("zh_tw", "你好")}}, "你好"},
        ChineseCase{"two zh-TW entries: the first", Texts{{T("zh-TW", "你好"), T("zh-TW", "您好")}}, "你好"},
        ChineseCase{"a blank zh-TW entry gives way to the next",
                    Texts{{T("zh-TW", "  "), T("zh-TW", "您好")}}, "您好"},
        ChineseCase{"a zh-TW entry without a value", Texts{{T("zh-TW", std::nullopt), T("zh-CN", "你好")}},
                    "你好"},
        ChineseCase{"no zh-TW: the first that is not English",
                    Texts{{T("en-US", "Hi"), T("zh-CN", "你好"), T("ja", "やあ")}}, "你好"},
        ChineseCase{"English only", Texts{{T("en", "Hi"), T("EN_gb", "Hello")}}, std::nullopt},
        ChineseCase{"another language only", Texts{{T("ja", "やあ")}}, "やあ"},
        ChineseCase{"an entry without a language is not taken", Texts{{T(std::nullopt, "你好")}},
                    std::nullopt},
        ChineseCase{"an empty language is not taken", Texts{{T("", "你好")}}, std::nullopt},
        ChineseCase{"a language that starts like English is not English", Texts{{T("eno", "x")}}, "x"}));

// Without names the list stays unset rather than empty, which is how a line with no translations
// looks here.
LessonSentences Line(std::optional<std::string> name, std::vector<nameI18N> names = {}) {
    LessonSentences s;
    s.name = std::move(name);
    if (!names.empty()) s.name_i18N = std::move(names);
    return s;
}

TEST(SpeakerNames, AreTheChineseNamesTheLinesGiveElseTheKeys) {
    const std::vector<LessonSentences> lines = {
        Line("Emma", {{"zh-TW", "艾瑪"}}),
        Line("Daniel"),                                           // no Chinese on this line...
        Line("Daniel", {{"en", "Daniel"}, {"zh-TW", "丹尼爾"}}),  // ...but on a later one
        Line("Callum", {{"en", "Callum"}}),                       // English only: the key
        Line("Emma", {{"zh-TW", "愛瑪"}}),                        // another spelling later: the first holds
        Line(std::nullopt, {{"zh-TW", "無名"}}),                  // no key: nobody to name
        Line("Zoe", {{"zh-TW", ""}}),                             // empty: the key
    };
    // All the lines are read before any name is asked for, so Daniel gets the name that only his
    // second line carries.
    const SpeakerNames names = SpeakerNames::Of(lines);
    EXPECT_EQ(names.Shown("Emma"), "艾瑪");
    EXPECT_EQ(names.Shown("Daniel"), "丹尼爾");
    EXPECT_EQ(names.Shown("Callum"), "Callum");
    EXPECT_EQ(names.Shown("Zoe"), "Zoe");
    EXPECT_EQ(names.Shown("Nobody"), "Nobody");
    EXPECT_EQ(names.Shown(""), "");
}

TEST(SpeakerNames, TwoSpeakersOfOneChineseNameAreToldApartByTheirKeys) {
    const std::vector<LessonSentences> lines = {
        Line("Amy", {{"zh-TW", "老師"}}), Line("Tom", {{"zh-TW", "老師"}}), Line("Ann", {{"zh-TW", "安"}})};
    // The clash is between different keys, and both sides get their key added, not just the later
    // one.
    const SpeakerNames names = SpeakerNames::Of(lines);
    EXPECT_EQ(names.Shown("Amy"), "老師（Amy）");
    EXPECT_EQ(names.Shown("Tom"), "老師（Tom）");
    EXPECT_EQ(names.Shown("Ann"), "安");
}

}  // namespace
}  // namespace quillora
