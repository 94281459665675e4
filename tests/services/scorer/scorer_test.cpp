#include "services/scorer/scorer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "corpus.hpp"

namespace quillora::scorer {
namespace {

using testing::Corpus;
using testing::LoadCorpusAudio;
using testing::ScoreAll;
using testing::ScoreJob;
using testing::SharedScorer;

// Returns a reference into the corpus, so the list that Corpus gives must outlive the caller's use
// of it.
const testing::CorpusEntry& Entry(const std::string& file) {
    for (const auto& entry : Corpus())
        if (entry.file == file) return entry;
    ADD_FAILURE() << "no " << file << " in the corpus";
    // There is no entry to refer to, and abort ends the whole test program, not just this test.
    // Recordings that a build may lack must therefore be looked up with CorpusWhere first.
    std::abort();
}

ScoreResult ScoreEntry(const testing::CorpusEntry& entry) {
    const PcmAudio audio = LoadCorpusAudio(entry.file);
    return SharedScorer().Score(audio.samples, audio.sampleRate, entry.text);
}

// Compares floats for exact equality on purpose: a decoder that carried anything over from earlier
// audio would show up in the last digits. The word lists are not compared.
void ExpectSame(const ScoreResult& a, const ScoreResult& b) {
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.wordScores, b.wordScores);
    EXPECT_EQ(a.aligned, b.aligned);
}

TEST(Scorer, CorpusWasMade) {
    EXPECT_GT(Corpus().size(), 100u);
    for (const auto& entry : Corpus()) EXPECT_GT(LoadCorpusAudio(entry.file).Seconds(), 0.5) << entry.file;
}

TEST(Scorer, SameRecordingAndTextScoreTheSameWhateverWasScoredBefore) {
    const auto& human = Entry("human-cards-001.wav");
    const auto& other = Entry("human-librivox-0880.wav");
    const ScoreResult first = ScoreEntry(human);
    // The result is dropped; the call is there to put another voice and text through the scorer
    // between two readings of the same recording.
    ScoreEntry(other);
    const ScoreResult afterOther = ScoreEntry(human);
    const ScoreResult again = ScoreEntry(human);
    ExpectSame(first, afterOther);
    ExpectSame(first, again);
    EXPECT_TRUE(first.aligned);
    EXPECT_EQ(first.words, (std::vector<std::string>{"ten", "of", "clubs"}));
}

TEST(Scorer, EveryThreadScoresAlike) {
    const auto& entry = Entry("flite-rms-3.wav");
    const ScoreResult reference = ScoreEntry(entry);
    std::vector<ScoreJob> jobs;
    for (int i = 0; i < 12; ++i) {
        jobs.push_back({LoadCorpusAudio(entry.file), entry.text});
        // Adds a different sentence after jobs 0, 3, 6 and 9, which makes 16 jobs in all, so that
        // decoders change between texts. Results are matched to jobs by index, and the added ones
        // are not compared.
        if (i % 3 == 0) jobs.push_back({LoadCorpusAudio("human-cards-005.wav"), "eight of spades"});
    }
    const auto results = ScoreAll(jobs, 6);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].text == entry.text) ExpectSame(results[i], reference);
}

TEST(Scorer, MoreThreadsThanDecodersShareTheBoundedPool) {
    // 3 decoders for 9 threads: the others wait for a decoder instead of making their own,
    // and a decoder that met other sentences first still scores exactly alike.
    std::string error;
    ScorerOptions options;
    options.decoders = 3;
    auto scorer = Scorer::Create(options, &error);
    ASSERT_TRUE(scorer) << error;
    EXPECT_EQ(scorer->DecoderPoolSize(), 3u);
    EXPECT_EQ(scorer->DecodersCreated(), 1u);  // the one Create checks the model with

    const auto& entry = Entry("human-cards-005.wav");
    const PcmAudio audio = LoadCorpusAudio(entry.file);
    const PcmAudio other = LoadCorpusAudio("human-goforward.wav");
    constexpr int Threads = 9;
    constexpr int Rounds = 3;
    // One slot for each thread, made before any of them starts. A thread appends only to its own
    // slot, so no lock is needed.
    std::vector<std::vector<ScoreResult>> results(Threads);
    std::atomic<int> ready{0};
    std::atomic<std::size_t> mostCreated{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // All start together so that far more scorings than decoders are asked for at once.
            ++ready;
            while (ready < Threads) std::this_thread::yield();
            for (int r = 0; r < Rounds; ++r) {
                // Thread 0 scores the other recording first in round 1, thread 1 in rounds 0 and
                // 2. Every thread does so at least once, in 13 of the 27 rounds together.
                if ((t + r) % 2 == 1) scorer->Score(other.samples, other.sampleRate, "go forward ten meters");
                results[std::size_t(t)].push_back(scorer->Score(audio.samples, audio.sampleRate, entry.text));
                std::size_t seen = mostCreated;
                const std::size_t now = scorer->DecodersCreated();
                // Keeps the highest count seen by any thread. When the exchange fails, seen is
                // loaded with the current value, so the loop ends as soon as another thread has
                // stored a count at least as high.
                while (now > seen && !mostCreated.compare_exchange_weak(seen, now)) {}
            }
        });
    // Joined before the first assertion that can leave the test, because destroying a thread that
    // is still joinable ends the program.
    for (std::thread& thread : threads) thread.join();

    const ScoreResult reference = SharedScorer().Score(audio.samples, audio.sampleRate, entry.text);
    EXPECT_TRUE(reference.aligned);
    for (const auto& perThread : results) {
        ASSERT_EQ(perThread.size(), std::size_t(Rounds));
        for (const ScoreResult& result : perThread) ExpectSame(result, reference);
    }
    EXPECT_LE(mostCreated.load(), 3u);
    EXPECT_GE(scorer->DecodersCreated(), 2u);  // 9 threads at once did need more than the first
    EXPECT_LE(scorer->DecodersCreated(), 3u);
}

TEST(Scorer, PoolSizeDefaultsToTheCores) {
    // The library may report 0 when it cannot tell the number of cores, and the pool must still
    // hold one decoder.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(SharedScorer().DecoderPoolSize(), cores);
    // How many exist by now depends on which tests ran before, so only the bounds can be checked.
    EXPECT_LE(SharedScorer().DecodersCreated(), cores);
    EXPECT_GE(SharedScorer().DecodersCreated(), 1u);
}

TEST(Scorer, RecordingsAtOtherRatesAreScoredToo) {
    // The human recordings are 16 kHz originals; the corpus holds their 8 kHz form.
    std::ifstream in(
        "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
        std::ios::binary);
    // Reads a recording installed with pocketsphinx on the machine. The stream is not checked
    // here; without the file the string is empty, and the assertion on the parsed audio is what
    // stops the test.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto original = ParseStrictPcm16Wav(bytes, nullptr);
    ASSERT_TRUE(original);
    ASSERT_EQ(original->sampleRate, 16000);
    const auto& entry = Entry("human-librivox-0930.wav");
    const ScoreResult wide = SharedScorer().Score(original->samples, 16000, entry.text);
    const ScoreResult narrow = ScoreEntry(entry);
    // The two rates are not expected to agree exactly, only to score well each.
    EXPECT_GE(wide.score, 80.0f);
    EXPECT_GE(narrow.score, 80.0f);
}

// A result keeps one score for each word even when nothing was heard, so callers can pair scores
// with words without a special case. The inputs run from no samples at all to three seconds of
// silence, 24000 samples at 8 kHz.
TEST(Scorer, NothingToHearScoresZeroWithAScorePerWord) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one sample", {100}},
        {"digital silence", std::vector<std::int16_t>(24000, 0)},
        {"hum of one bit", testing::WhiteNoise(3.0, 1, 7)},
    };
    for (const Case& c : cases) {
        const ScoreResult result = SharedScorer().Score(c.samples, 8000, "Good morning, everyone.");
        EXPECT_EQ(result.score, 0.0f) << c.name;
        EXPECT_EQ(result.wordScores, (std::vector<float>{0, 0, 0})) << c.name;
    }
}

// The audio is real speech here and only the text is empty of words. A NaN from averaging over no
// words would fail the comparison with zero too.
TEST(Scorer, TextWithoutWordsGivesNoScores) {
    const PcmAudio audio = LoadCorpusAudio("human-goforward.wav");
    const ScoreResult result = SharedScorer().Score(audio.samples, audio.sampleRate, " \u2014 ... ");
    EXPECT_TRUE(result.wordScores.empty());
    EXPECT_EQ(result.score, 0.0f);
}

TEST(Scorer, MixedSentenceGetsOneScorePerWordAndAligns) {
    for (const char* file : {"flite-slt-mixed.wav", "flite-rms-mixed.wav"}) {
        const auto& entry = Entry(file);
        const ScoreResult result = ScoreEntry(entry);
        // “I can’t believe the zorblax costs 21 dollars” — she said.  (the dash is no word)
        EXPECT_EQ(result.words.size(), 10u) << file;
        EXPECT_EQ(result.wordScores.size(), 10u) << file;
        EXPECT_TRUE(result.aligned) << file;
        EXPECT_GE(result.score, 60.0f) << file;
    }
}

TEST(Scorer, TwoScorersSideBySide) {
    std::string error;
    auto second = Scorer::Create({}, &error);
    ASSERT_TRUE(second) << error;
    const auto& entry = Entry("human-goforward.wav");
    const PcmAudio audio = LoadCorpusAudio(entry.file);
    ExpectSame(second->Score(audio.samples, audio.sampleRate, entry.text), ScoreEntry(entry));
    // Destroying one scorer must leave the other in working order, so the shared one is used again
    // afterwards.
    second.reset();
    EXPECT_GE(ScoreEntry(entry).score, 80.0f);
}

TEST(Scorer, AWordReadAsAnotherIsScoredOverAllOfIt) {
    // "village" read for "city": the silence after "city" took the end of "village" (90.6,
    // 44.3 and 63.0 on the part its phones fit best). Read in three accents, "city" is now the
    // lowest word and below 30 each time.
    for (const char* file : {"flite-awb-spanish-15-replaced.wav", "flite-slt-spanish-15-replaced.wav",
                             "flite-slt-chinese-15-replaced.wav"}) {
        // Asked before Entry, which would abort on a missing recording. The skip leaves the whole
        // test, not just this round.
        if (testing::CorpusWhere([&](const testing::CorpusEntry& e) { return e.file == file; }).empty())
            GTEST_SKIP() << "accented readings are made for the quality corpus only (not in this build)";
        const auto& entry = Entry(file);
        const ScoreResult result = ScoreEntry(entry);
        ASSERT_TRUE(result.aligned) << file;
        // When the word is not found, find gives the end and the index equals the size, which the
        // next assertion catches before it is used.
        const auto city =
            std::size_t(std::find(result.words.begin(), result.words.end(), "city") - result.words.begin());
        ASSERT_LT(city, result.words.size()) << file;
        EXPECT_LT(result.wordScores[city], 30.0f) << file;
        for (std::size_t i = 0; i < result.words.size(); ++i)
            if (i != city) {
                EXPECT_LT(result.wordScores[city], result.wordScores[i]) << file << ": " << result.words[i];
            }
    }
}

TEST(Scorer, NativeWordsAtEightKilohertzAreNotPaintedRed) {
    // The model was trained on full-band speech; with its own means these words of fast native
    // readings score below 30 (a sibilant or a nasal said quickly). With the means moved to
    // narrowband speech each scores 45 or more.
    struct Case {
        const char* file;
        const char* word;
    };
    const std::vector<Case> cases = {Case{"flite-slt-18-fast.wav", "sit"},
                                     Case{"festival-ked-20-fast.wav", "singing"},
                                     Case{"festival-ked-6-fast.wav", "near"}};
    // Looks for all three recordings before the second scorer is built, so a build without them
    // skips early.
    for (const Case& c : cases)
        if (testing::CorpusWhere([&](const testing::CorpusEntry& e) { return e.file == c.file; }).empty())
            GTEST_SKIP()
                << "fast and festival readings are made for the quality corpus only (not in this build)";
    std::string error;
    ScorerOptions fullBand;
    // Clearing the path leaves this scorer with the means of the model itself, as the contrast to
    // the shared one.
    fullBand.means.clear();
    fullBand.decoders = 2;
    auto ownMeans = Scorer::Create(fullBand, &error);
    ASSERT_TRUE(ownMeans) << error;
    for (const Case& c : cases) {
        const auto& entry = Entry(c.file);
        const PcmAudio audio = LoadCorpusAudio(entry.file);
        const ScoreResult narrow = ScoreEntry(entry);
        const ScoreResult full = ownMeans->Score(audio.samples, audio.sampleRate, entry.text);
        // The index is taken from one result and used on both, which holds because both scored the
        // same text.
        const auto word =
            std::size_t(std::find(narrow.words.begin(), narrow.words.end(), c.word) - narrow.words.begin());
        ASSERT_LT(word, narrow.words.size()) << c.file;
        EXPECT_GE(narrow.wordScores[word], 45.0f) << c.file << ": " << c.word;
        EXPECT_LT(full.wordScores[word], 30.0f) << c.file << ": " << c.word << " with the model's own means";
        EXPECT_GT(narrow.score, full.score) << c.file;
    }
}

TEST(Scorer, AudioTooLongToKeepItsScoresIsScoredAlike) {
    // A scorer that keeps no senone scores, as for audio longer than it keeps them for: every
    // alignment decodes the audio itself, once, the free loop's score is spread evenly, and
    // silence costs no more over vowels. Right sentences and a replaced word, human and
    // synthetic voices: the totals stay close and the lowest word is the same word. A wrong
    // sentence stays wrong: below 60 and below the right one.
    std::string error;
    ScorerOptions options;
    options.sharedScoresSeconds = 0.0;
    options.decoders = 2;
    auto unshared = Scorer::Create(options, &error);
    ASSERT_TRUE(unshared) << error;
    struct Case {
        const char* file;
        const char* text;
    };
    for (const Case c :
         {Case{"human-goforward.wav", "go forward ten meters"}, Case{"flite-slt-3.wav", nullptr},
          Case{"flite-rms-5-replaced.wav", nullptr}, Case{"flite-slt-mixed.wav", nullptr}}) {
        const auto& entry = Entry(c.file);
        const PcmAudio audio = LoadCorpusAudio(entry.file);
        const std::string text = c.text ? c.text : entry.text;
        const ScoreResult alone = unshared->Score(audio.samples, audio.sampleRate, text);
        const ScoreResult kept = SharedScorer().Score(audio.samples, audio.sampleRate, text);
        EXPECT_EQ(alone.aligned, kept.aligned) << c.file;
        EXPECT_NEAR(alone.score, kept.score, 3.0) << c.file;
        ASSERT_EQ(alone.wordScores.size(), kept.wordScores.size()) << c.file;
        const auto lowest = [](const std::vector<float>& scores) {
            return std::min_element(scores.begin(), scores.end()) - scores.begin();
        };
        EXPECT_EQ(lowest(alone.wordScores), lowest(kept.wordScores)) << c.file;
    }
    const PcmAudio cards = LoadCorpusAudio("human-cards-001.wav");  // "ten of clubs"
    for (const Scorer* scorer : {static_cast<const Scorer*>(unshared.get()), &SharedScorer()}) {
        const ScoreResult wrong = scorer->Score(cards.samples, cards.sampleRate, "go forward ten meters");
        const ScoreResult right = scorer->Score(cards.samples, cards.sampleRate, "ten of clubs");
        EXPECT_LT(wrong.score, 60.0f);
        EXPECT_LT(wrong.score, right.score);
    }
    // Asked for phones, such audio gets the words' times but no phones: there are no kept senone
    // scores to judge them on.
    const PcmAudio audio = LoadCorpusAudio("human-goforward.wav");
    const ScoreResult detailed =
        unshared->Score(audio.samples, audio.sampleRate, "go forward ten meters", ScoreDetail::Phones);
    ASSERT_TRUE(detailed.aligned);
    ASSERT_EQ(detailed.details.size(), 4u);
    for (const WordDetail& word : detailed.details) {
        EXPECT_LT(word.start, word.end);
        EXPECT_TRUE(word.phones.empty());
    }
}

// Whether the build made this reading (the sanitizer build's corpus is a small one).
bool InCorpus(const std::string& file) {
    return !testing::CorpusWhere([&](const testing::CorpusEntry& e) { return e.file == file; }).empty();
}

ScoreResult ScoreEntryWithPhones(const std::string& file) {
    const auto& entry = Entry(file);
    const PcmAudio audio = LoadCorpusAudio(entry.file);
    return SharedScorer().Score(audio.samples, audio.sampleRate, entry.text, ScoreDetail::Phones);
}

std::vector<std::string> PhoneNames(const WordDetail& word) {
    std::vector<std::string> names;
    for (const PhoneScore& phone : word.phones) names.push_back(phone.phone);
    return names;
}

TEST(ScorerPhones, AskingForThemLeavesTheWordScoresAsTheyAre) {
    for (const char* file : {"human-goforward.wav", "human-librivox-0880.wav", "flite-rms-3.wav",
                             "flite-slt-5-replaced.wav", "flite-slt-mixed.wav", "espeak-en-us-2.wav"}) {
        const auto& entry = Entry(file);
        const PcmAudio audio = LoadCorpusAudio(entry.file);
        const ScoreResult plain = SharedScorer().Score(audio.samples, audio.sampleRate, entry.text);
        const ScoreResult detailed =
            SharedScorer().Score(audio.samples, audio.sampleRate, entry.text, ScoreDetail::Phones);
        ExpectSame(plain, detailed);
        EXPECT_TRUE(plain.details.empty()) << file;
        EXPECT_EQ(detailed.details.size(), detailed.words.size()) << file;
    }
}

TEST(ScorerPhones, EachWordHasItsTimeInTheRecordingAndThePhonesItWasHeardIn) {
    const ScoreResult result =
        ScoreEntryWithPhones("flite-slt-3.wav");  // The weather is much warmer than it was yesterday.
    ASSERT_TRUE(result.aligned);
    ASSERT_EQ(result.details.size(), 9u);
    float previousEnd = 0.0f;
    for (std::size_t i = 0; i < result.details.size(); ++i) {
        const WordDetail& word = result.details[i];
        EXPECT_LT(word.start, word.end) << result.words[i];
        EXPECT_GE(word.start, previousEnd) << result.words[i];
        EXPECT_LE(word.end, float(result.seconds)) << result.words[i];
        // Times go out with two decimals.
        EXPECT_FLOAT_EQ(word.start, std::round(word.start * 100.0f) / 100.0f) << result.words[i];
        previousEnd = word.end;
        ASSERT_FALSE(word.phones.empty()) << result.words[i];
        for (const PhoneScore& phone : word.phones) {
            EXPECT_GE(phone.score, 0.0f) << result.words[i] << " " << phone.phone;
            EXPECT_LE(phone.score, 100.0f) << result.words[i] << " " << phone.phone;
            EXPECT_LE(phone.goodness, 0.0) << result.words[i] << " " << phone.phone;
        }
    }
    EXPECT_EQ(PhoneNames(result.details[1]), (std::vector<std::string>{"W", "EH", "DH", "ER"}));
    EXPECT_EQ(PhoneNames(result.details[2]), (std::vector<std::string>{"IH", "Z"}));
    // The reading is 2.9 s long: the words lie within it, the first after the silence it opens with.
    EXPECT_GT(result.details.front().start, 0.05f);
    EXPECT_GT(result.details.back().end - result.details.front().start, 1.5f);
}

TEST(ScorerPhones, AWordOfOnePhoneAndAWordOfSeveralSpokenWords) {
    // “I can’t believe the zorblax costs 21 dollars” — she said.
    const ScoreResult result = ScoreEntryWithPhones("flite-slt-mixed.wav");
    ASSERT_TRUE(result.aligned);
    ASSERT_EQ(result.details.size(), 10u);
    EXPECT_EQ(PhoneNames(result.details[0]), std::vector<std::string>{"AY"});
    EXPECT_GE(result.details[0].phones[0].score, 60.0f);
    // "21" is said as "twenty one": the phones of both, over the time of both.
    const std::vector<std::string> twentyOne = PhoneNames(result.details[6]);
    ASSERT_GE(twentyOne.size(), 7u);
    EXPECT_EQ(twentyOne.front(), "T");
    EXPECT_EQ(std::vector<std::string>(twentyOne.end() - 3, twentyOne.end()),
              (std::vector<std::string>{"W", "AH", "N"}));
    EXPECT_GT(result.details[6].end - result.details[6].start, 0.3f);
}

TEST(ScorerPhones, AWordLeftOutHasNoTimeAndItsPhonesAtNothing) {
    // "hospital" left out of "My brother works at a hospital near the river.": the alignment
    // leaves it out, between "a" and "near".
    if (!InCorpus("flite-slt-6-omitted.wav"))
        GTEST_SKIP()
            << "readings with a word left out are made for the quality corpus only (not in this build)";
    const ScoreResult result = ScoreEntryWithPhones("flite-slt-6-omitted.wav");
    ASSERT_TRUE(result.aligned);
    ASSERT_EQ(result.details.size(), 9u);
    ASSERT_EQ(result.wordScores[5], 0.0f);
    const WordDetail& hospital = result.details[5];
    EXPECT_EQ(hospital.start, hospital.end);
    EXPECT_EQ(hospital.start, result.details[4].end);
    EXPECT_EQ(PhoneNames(hospital), (std::vector<std::string>{"HH", "AA", "S", "P", "IH", "T", "AH", "L"}));
    for (const PhoneScore& phone : hospital.phones) EXPECT_EQ(phone.score, 0.0f) << phone.phone;
    EXPECT_LT(result.details[6].start, result.details[6].end);
}

TEST(ScorerPhones, ASoundSaidAsAnotherIsTheWordsLowestAndTheSameSoundSaidRightIsNot) {
    // "I think so" read as "I sink so" (the voice's lexicon given S for TH), and read right.
    if (!InCorpus("flite-awb-phone-1-changed.wav"))
        GTEST_SKIP()
            << "readings with a sound changed are made for the quality corpus only (not in this build)";
    for (const char* voice : {"awb", "rms", "kal"}) {
        const std::string name = std::string("flite-") + voice + "-phone-1";
        const ScoreResult sink = ScoreEntryWithPhones(name + "-changed.wav");
        const ScoreResult think = ScoreEntryWithPhones(name + ".wav");
        ASSERT_EQ(sink.details.size(), 3u) << voice;
        ASSERT_EQ(think.details.size(), 3u) << voice;
        ASSERT_EQ(PhoneNames(sink.details[1]), (std::vector<std::string>{"TH", "IH", "NG", "K"})) << voice;
        ASSERT_EQ(PhoneNames(think.details[1]), PhoneNames(sink.details[1])) << voice;
        const auto& said = sink.details[1].phones;
        EXPECT_LT(said[0].score, 30.0f) << voice;
        for (std::size_t p = 1; p < said.size(); ++p) EXPECT_GE(said[p].score, 60.0f) << voice << " " << p;
        for (const PhoneScore& phone : think.details[1].phones) EXPECT_GE(phone.score, 60.0f) << voice;
    }
}

TEST(ScorerPhones, NothingToHearGivesEveryWordItsPhonesAtNothing) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        int rate;
    };
    const std::vector<Case> cases = {
        {"empty", {}, 8000},
        {"no rate", {1, 2, 3}, 0},
        {"digital silence", std::vector<std::int16_t>(24000, 0), 8000},
        {"hum of one bit", testing::WhiteNoise(3.0, 1, 7), 8000},
    };
    for (const Case& c : cases) {
        const ScoreResult result =
            SharedScorer().Score(c.samples, c.rate, "Good morning, everyone.", ScoreDetail::Phones);
        ASSERT_EQ(result.details.size(), 3u) << c.name;
        EXPECT_EQ(PhoneNames(result.details[0]), (std::vector<std::string>{"G", "UH", "D"})) << c.name;
        for (const WordDetail& word : result.details) {
            EXPECT_EQ(word.start, 0.0f) << c.name;
            EXPECT_EQ(word.end, 0.0f) << c.name;
            EXPECT_FALSE(word.phones.empty()) << c.name;
            for (const PhoneScore& phone : word.phones) EXPECT_EQ(phone.score, 0.0f) << c.name;
        }
    }
    EXPECT_TRUE(SharedScorer().Score({}, 8000, " \u2014 ", ScoreDetail::Phones).details.empty());
}

TEST(ScorerPhones, ARecordingAsLongAsTheScoringRouteTakesHasItsPhonesScored) {
    // The decoders hear 0.6 s more than the recording (the near-silence around it); a recording
    // of just under the 60 s that scores are kept for keeps them all the same.
    PcmAudio audio = LoadCorpusAudio("human-goforward.wav");
    audio.samples.resize(std::size_t(59.9 * audio.sampleRate), 0);
    const ScoreResult result =
        SharedScorer().Score(audio.samples, audio.sampleRate, "go forward ten meters", ScoreDetail::Phones);
    ASSERT_TRUE(result.aligned);
    ASSERT_EQ(result.details.size(), 4u);
    EXPECT_EQ(PhoneNames(result.details[0]), (std::vector<std::string>{"G", "OW"}));
    EXPECT_GE(result.score, 60.0f);
}

TEST(Scorer, ARecordingJustUnderTheLimitIsDecodedOnce) {
    // The limit is on the recording, not on the padded audio the decoder sees: a recording a
    // little shorter than it is scored exactly as by a scorer whose limit is far above it (one
    // decoding shared by every alignment), not as one decoded again.
    for (const char* file : {"flite-slt-3.wav", "flite-rms-5-replaced.wav"}) {
        const auto& entry = Entry(file);
        const PcmAudio audio = LoadCorpusAudio(entry.file);
        const double seconds = double(audio.samples.size()) / audio.sampleRate;
        std::string error;
        ScorerOptions options;
        options.decoders = 1;
        options.sharedScoresSeconds = seconds + 0.05;
        auto tight = Scorer::Create(options, &error);
        ASSERT_TRUE(tight) << error;
        const ScoreResult near = tight->Score(audio.samples, audio.sampleRate, entry.text);
        const ScoreResult far = SharedScorer().Score(audio.samples, audio.sampleRate, entry.text);
        EXPECT_EQ(near.score, far.score) << file;
        EXPECT_EQ(near.wordScores, far.wordScores) << file;
    }
}

TEST(Scorer, MissingModelIsReported) {
    std::string error;
    ScorerOptions options;
    options.dictionary = "/nonexistent/words.dict";
    EXPECT_FALSE(Scorer::Create(options, &error));
    EXPECT_NE(error.find("/nonexistent/words.dict"), std::string::npos);
    // Back to the defaults, so that just one path is wrong at a time. The error text is not
    // cleared in between, but each check looks for its own path, which no earlier message would
    // contain.
    options = {};
    options.acousticModel = "/nonexistent/model";
    EXPECT_FALSE(Scorer::Create(options, &error));
    EXPECT_NE(error.find("/nonexistent/model"), std::string::npos);
    options = {};
    options.means = "/nonexistent/means";
    EXPECT_FALSE(Scorer::Create(options, &error));
    EXPECT_NE(error.find("/nonexistent/means"), std::string::npos);
}

}  // namespace
}  // namespace quillora::scorer
