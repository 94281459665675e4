// Where the lesson's words and phrases are found in its sentences.
#include "lesson/vocabulary_index.hpp"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using Kind = VocabularyEntry::Kind;

// The order of `words` and `phrases` gives the entry numbers, each list counted from 0. Both lists
// are set even when empty; a test that needs a list to be absent resets it itself.
LessonData Data(std::vector<std::string> words, std::vector<std::string> phrases) {
    LessonData data;
    data.vocabularies.emplace();
    for (auto& w : words) {
        Lessonvocabularies v;
        v.name = std::move(w);
        data.vocabularies->push_back(std::move(v));
    }
    data.highlights.emplace();
    for (auto& p : phrases) {
        Lessonhighlights h;
        h.name = std::move(p);
        data.highlights->push_back(std::move(h));
    }
    return data;
}

// The matched stretches of `text`, as text.
std::vector<std::string> Found(const VocabularyIndex& index, const std::string& text) {
    // `begin` and `end` are byte offsets into the UTF-8 text, with `end` exclusive. An offset
    // counted in characters would cut "naïve" wrongly, as its ï takes two bytes.
    std::vector<std::string> found;
    for (const VocabularyMatch& m : index.Matches(text))
        found.push_back(text.substr(m.begin, m.end - m.begin));
    return found;
}

struct MatchCase {
    const char* text;
    std::vector<std::string> found;
};

class VocabularyMatches : public ::testing::TestWithParam<MatchCase> {};

// One index serves all the cases, so entries compete: "settling in" must come out once as "settle
// in" and not a second time as the word "in".
TEST_P(VocabularyMatches, AreWholeWordsOfTheEntries) {
    const VocabularyIndex index =
        VocabularyIndex::Of(Data({"settle in", "box", "go off", "naïve", "try", "stop", "in", "upstairs"},
                                 {"Sorry to interrupt.", "on my own", "around the corner"}));
    EXPECT_EQ(Found(index, GetParam().text), GetParam().found) << GetParam().text;
}

// Inflected forms count as their entry: "settling" for "settle", "boxes" for "box", "goes" for
// "go", "tries" and "tried" for "try", "stopped" for "stop". The result keeps the spelling and
// capitals of the text. The full stop that ends the entry "Sorry to interrupt." is not needed for
// a match and not part of it, but a comma between two words of a phrase prevents one.
INSTANTIATE_TEST_SUITE_P(
    Cases, VocabularyMatches,
    ::testing::Values(MatchCase{"How are you settling in?", {"settling in"}},
                      MatchCase{"There are still boxes everywhere.", {"boxes"}},
                      MatchCase{"My alarm goes off at six.", {"goes off"}},
                      MatchCase{"We went in; it's in.", {"in", "in"}},  // short words: only themselves
                      MatchCase{"My alarm will go off at six.", {"go off"}},
                      MatchCase{"Sorry to interrupt. Are you new?", {"Sorry to interrupt"}},
                      MatchCase{"SORRY TO INTERRUPT!", {"SORRY TO INTERRUPT"}},
                      MatchCase{"Sorry, to interrupt", {}},  // a comma breaks the phrase
                      MatchCase{"It was naïve of me.", {"naïve"}},
                      MatchCase{"I tried, he tries, we stopped.", {"tried", "tries", "stopped"}},
                      MatchCase{"The bakery is just around the corner.", {"around the corner"}},
                      MatchCase{"in the inbox, interrupted", {"in"}},  // not inside other words
                      MatchCase{"I've just moved into the flat upstairs.", {"upstairs"}},
                      MatchCase{"I travelled on my own.", {"on my own"}}, MatchCase{"", {}},
                      MatchCase{"請問車站怎麼走？", {}}));

// "settle" and "settle in" both begin at the first word, and the longer wins. "in the" would begin
// at a word already taken, so it is dropped and "the" stays unmatched.
TEST(VocabularyIndex, OverlappingEntriesKeepTheFirstAndLongest) {
    const VocabularyIndex index = VocabularyIndex::Of(Data({"settle", "settle in", "in the"}, {}));
    const std::string text = "settle in the flat";
    const std::vector<VocabularyMatch> matches = index.Matches(text);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(text.substr(matches[0].begin, matches[0].end - matches[0].begin), "settle in");
    // Entry 1 is the place of "settle in" in the word list, which shows that the longer entry was
    // reported and not "settle" with a wider stretch.
    EXPECT_EQ(matches[0].entry, (VocabularyEntry{Kind::Word, 1}));
}

TEST(VocabularyIndex, WordsAndPhrasesAreToldApart) {
    const VocabularyIndex index = VocabularyIndex::Of(Data({"corner"}, {"around the corner"}));
    const std::vector<VocabularyMatch> matches = index.Matches("Turn at the corner, just around the corner.");
    // The second "corner" lies inside the phrase, which begins earlier and takes it, so there are
    // two matches and not three. Both have index 0, since words and phrases are numbered apart;
    // only the kind tells them from each other.
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].entry, (VocabularyEntry{Kind::Word, 0}));
    EXPECT_EQ(matches[1].entry, (VocabularyEntry{Kind::Phrase, 0}));
}

// An empty name, blanks, a lone dash and a name never set give no token to look for. If one were
// kept, the dashes in the text below could match it. A list that is absent altogether must be
// bearable too.
TEST(VocabularyIndex, EntriesWithoutAWordAreLeftOut) {
    LessonData data = Data({"", "  ", "—"}, {});
    Lessonvocabularies unnamed;
    data.vocabularies->push_back(unnamed);
    data.highlights.reset();
    const VocabularyIndex index = VocabularyIndex::Of(data);
    EXPECT_TRUE(index.Empty());
    EXPECT_TRUE(index.Matches("— nothing here —").empty());
    EXPECT_TRUE(VocabularyIndex::Of(LessonData{}).Empty());
}

// The whole text has to be the entry, in any of its forms. "settling" alone is only the first half
// of "settle in" and finds nothing. "box" stands in both lists, and the answer is the word, not
// the phrase.
TEST(VocabularyIndex, AResultsWordFindsItsEntry) {
    const VocabularyIndex index = VocabularyIndex::Of(Data({"box", "settle in"}, {"box"}));
    EXPECT_EQ(index.WordEntry("Boxes"), (VocabularyEntry{Kind::Word, 0}));
    EXPECT_EQ(index.WordEntry("settling in"), (VocabularyEntry{Kind::Word, 1}));
    EXPECT_EQ(index.WordEntry("settling"), std::nullopt);
    EXPECT_EQ(index.WordEntry("bakery"), std::nullopt);
    EXPECT_EQ(index.WordEntry(""), std::nullopt);
}

// Folding lowers capitals and turns the curly apostrophe into the straight one, so both spellings
// compare equal. An apostrophe with letters on both sides stays; quotes around a word are dropped.
TEST(VocabularyIndex, TokensKeepApostrophesInsideWords) {
    const auto tokens = VocabularyIndex::Tokens("I’m Emma's 'friend'");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].folded, "i'm");
    EXPECT_EQ(tokens[1].folded, "emma's");
    EXPECT_EQ(tokens[2].folded, "friend");
}

}  // namespace
}  // namespace quillora
