/*
 * Checks how the pronouncing dictionary is read and how a word gets its phones: from the
 * dictionary if it is listed there, otherwise from the synthesiser, in the phones of the model.
 * Tests of real words share one dictionary, loaded at first use from the scorer's default path,
 * while the parsing test writes a small one of its own.
 */
#include "services/scorer/lexicon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "services/scorer/scorer.hpp"

namespace quillora::scorer {
namespace {

// Loaded once, on the first call. A failed load is reported with its reason and then ends the
// program, since there would be no object for the reference to name.
const Lexicon& Dictionary() {
    static const std::shared_ptr<const Lexicon> lexicon = [] {
        std::string error;
        auto loaded = Lexicon::Load(ScorerOptions{}.dictionary, &error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded;
    }();
    if (!lexicon) std::abort();
    return *lexicon;
}

// The phone set of the acoustic model the decoder uses.
const std::set<std::string>& ModelPhones() {
    static const std::set<std::string> phones = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                                 "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                                 "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                                 "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
    return phones;
}

// Splits at any run of white space; an empty string gives no phones.
std::vector<std::string> Split(const std::string& phones) {
    std::istringstream in(phones);
    std::vector<std::string> out;
    for (std::string phone; in >> phone;) out.push_back(phone);
    return out;
}

TEST(Lexicon, LoadsTheWholeDictionaryWithAlternativesInOrder) {
    EXPECT_GT(Dictionary().Size(), 120000u);
    const auto* read = Dictionary().Find("read");
    ASSERT_TRUE(read);
    ASSERT_GE(read->size(), 2u);
    EXPECT_EQ((*read)[0], "R EH D");
    EXPECT_EQ((*read)[1], "R IY D");
    EXPECT_FALSE(Dictionary().Find("zorblax"));
}

TEST(Lexicon, ReadsAlternativesAndSkipsMalformedLines) {
    // The inner block closes the file, so all of it is on disk before Load reads it.
    const auto path = std::filesystem::temp_directory_path() / "quillora_scorer_lexicon_test.dict";
    {
        std::ofstream out(path);
        // The empty line and "broken", which has no phones, are skipped. "tomato(2)" is filed
        // under "tomato" as its second pronunciation without the "# British" note, and the spaces
        // around "padded" are dropped, which leaves 2 words.
        out << "tomato T AH M EY T OW\n\nbroken\ntomato(2) T AH M AA T OW # British\n  padded   P AE D  \n";
    }
    std::string error;
    const auto lexicon = Lexicon::Load(path, &error);
    // Removed before the assertions, so a failure leaves nothing behind, and the second Load below
    // meets a missing file.
    std::filesystem::remove(path);
    ASSERT_TRUE(lexicon) << error;
    EXPECT_EQ(lexicon->Size(), 2u);
    EXPECT_EQ(*lexicon->Find("tomato"), (std::vector<std::string>{"T AH M EY T OW", "T AH M AA T OW"}));
    EXPECT_EQ(*lexicon->Find("padded"), (std::vector<std::string>{"P AE D"}));
    EXPECT_FALSE(Lexicon::Load(path, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Pronounce, DictionaryWordsKeepTheirNameAndEveryPronunciation) {
    const Pronunciation hello = Pronounce(Dictionary(), "hello");
    EXPECT_EQ(hello.word, "hello");
    EXPECT_EQ(hello.phones, *Dictionary().Find("hello"));
    EXPECT_EQ(Pronounce(Dictionary(), "don't").word, "don't");
    EXPECT_EQ(Pronounce(Dictionary(), "'cause").word, "'cause");
}

// A form the dictionary lists is kept as it is, so "students'" keeps its apostrophe. Otherwise the
// outer ones go, even two in a row.
TEST(Pronounce, QuotingApostrophesAreDroppedWhenTheDictionaryHasTheBareWord) {
    EXPECT_EQ(Pronounce(Dictionary(), "'quoted'").word, "quoted");
    EXPECT_EQ(Pronounce(Dictionary(), "students'").word, "students'");
    EXPECT_EQ(Pronounce(Dictionary(), "''hello").word, "hello");
}

TEST(Pronounce, UnknownWordsGetPhonesOfTheModelFromTheSynthesiser) {
    // The list includes a word in Chinese characters and one without vowels; even these must give
    // exactly one pronunciation that is not empty.
    for (const char* word : {"zorblax", "quillora", "kyiv", "covid", "\u4f60\u597d", "xqzt"}) {
        const Pronunciation pronunciation = Pronounce(Dictionary(), word);
        ASSERT_EQ(pronunciation.phones.size(), 1u) << word;
        const auto phones = Split(pronunciation.phones[0]);
        EXPECT_FALSE(phones.empty()) << word;
        for (const std::string& phone : phones)
            EXPECT_TRUE(ModelPhones().contains(phone)) << word << ": " << phone;
    }
    EXPECT_EQ(Pronounce(Dictionary(), "zorblax").phones[0], "Z AO R B L AE K S");
}

TEST(Pronounce, SynthesiserCallsFromManyThreadsAgree) {
    // Made before any thread starts, so it is the result of an undisturbed call.
    const std::vector<std::string> expected = SynthesiserPhones("quillora");
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&result] {
            // Repeating makes it likelier that calls overlap; each thread writes only to its own
            // result.
            for (int repeat = 0; repeat < 5; ++repeat) result = SynthesiserPhones("quillora");
        });
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace quillora::scorer
