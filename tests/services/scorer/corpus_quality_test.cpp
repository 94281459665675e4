// The measured quality of the scorer over the corpus made at build time: natural voices
// (flite) and human recordings must score high when read right, low against another sentence
// and on noise, and a replaced word must stand out. espeak-ng voices score low even when
// right, so they are only compared right text against wrong text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "corpus.hpp"

namespace quillora::scorer {
namespace {

using testing::CorpusEntry;
using testing::CorpusWhere;
using testing::LoadCorpusAudio;
using testing::ScoreAll;
using testing::ScoreJob;

struct Scored {
    CorpusEntry entry;
    std::string otherText;  // a sentence of the same source that this recording does not read
    ScoreResult right;
    ScoreResult wrong;
};

bool Natural(const CorpusEntry& entry) { return entry.source == "flite" || entry.source == "human"; }

// The readings these tests were written for: flite awb, rms, slt and kal16 and espeak-ng en-us
// and en on the first 14 sentences, and the human recordings.
bool FirstCorpus(const CorpusEntry& entry) {
    if (entry.source == "human" || entry.reading == "mixed") return true;
    if (entry.reading != "correct" && entry.reading != "replaced") return false;
    const bool voice = entry.voice == "awb" || entry.voice == "rms" || entry.voice == "slt" ||
                       entry.voice == "kal16" || entry.voice == "en-us" || entry.voice == "en";
    return voice && (entry.source == "flite" || entry.source == "espeak") && std::stoi(entry.id) <= 14;
}

// Scores every correct reading against its own and against another sentence of its source,
// and every replaced reading against the sentence it departs from, all at once.
class CorpusQuality : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto readings =
            CorpusWhere([](const CorpusEntry& e) { return FirstCorpus(e) && e.reading == "correct"; });
        // Another sentence: the next sentence id of the same source.
        std::map<std::string, std::vector<std::string>> textsBySource;
        for (const auto& entry : readings) {
            auto& texts = textsBySource[entry.source];
            if (std::find(texts.begin(), texts.end(), entry.text) == texts.end()) texts.push_back(entry.text);
        }
        std::vector<ScoreJob> jobs;
        for (const auto& entry : readings) {
            const auto& texts = textsBySource[entry.source];
            const auto at = std::find(texts.begin(), texts.end(), entry.text) - texts.begin();
            const std::string other = texts[std::size_t(at + 1) % texts.size()];
            correct_.push_back({entry, other, {}, {}});
            const PcmAudio audio = LoadCorpusAudio(entry.file);
            jobs.push_back({audio, entry.text});
            jobs.push_back({audio, other});
        }
        for (const auto& entry :
             CorpusWhere([](const CorpusEntry& e) { return FirstCorpus(e) && e.reading == "replaced"; })) {
            replaced_.push_back({entry, {}, {}, {}});
            jobs.push_back({LoadCorpusAudio(entry.file), entry.text});
        }
        const auto results = ScoreAll(jobs);
        std::size_t next = 0;
        for (Scored& scored : correct_) {
            scored.right = results[next++];
            scored.wrong = results[next++];
        }
        for (Scored& scored : replaced_) scored.right = results[next++];
    }

    static std::vector<Scored> correct_;
    static std::vector<Scored> replaced_;
};

std::vector<Scored> CorpusQuality::correct_;
std::vector<Scored> CorpusQuality::replaced_;

TEST_F(CorpusQuality, TheCorpusHasWhatTheMeasurementsNeed) {
    std::map<std::string, int> voices;
    std::map<std::string, int> sentences;
    for (const Scored& scored : correct_) {
        if (scored.entry.source == "flite") ++voices[scored.entry.voice];
        ++sentences[scored.entry.source + ":" + scored.entry.id];
    }
    EXPECT_GE(voices.size(), 3u);
    EXPECT_GE(std::count_if(sentences.begin(), sentences.end(),
                            [](const auto& s) { return s.first.starts_with("flite:"); }),
              12);
    EXPECT_GE(std::count_if(correct_.begin(), correct_.end(),
                            [](const Scored& s) { return s.entry.source == "human"; }),
              10);
    EXPECT_GE(replaced_.size(), 36u);
}

TEST_F(CorpusQuality, CorrectReadingsOfNaturalVoicesScoreAtLeast80) {
    int total = 0;
    int high = 0;
    for (const Scored& scored : correct_) {
        if (!Natural(scored.entry)) continue;
        ++total;
        if (scored.right.score >= 80.0f) {
            ++high;
        } else {
            std::printf("  below 80: %s %.1f\n", scored.entry.file.c_str(), double(scored.right.score));
        }
    }
    std::printf("  correct readings scoring 80 or more: %d of %d\n", high, total);
    double espeakSum = 0.0;
    int espeakCount = 0;
    for (const Scored& scored : correct_) {
        if (scored.entry.source != "espeak") continue;
        espeakSum += scored.right.score;
        ++espeakCount;
    }
    if (espeakCount > 0)
        std::printf("  espeak-ng readings, for comparison: mean %.1f\n", espeakSum / espeakCount);
    ASSERT_GT(total, 0);
    EXPECT_GE(double(high) / total, 0.90);
}

TEST_F(CorpusQuality, AnotherSentenceScoresBelow60AndBelowTheRightOne) {
    float highestWrong = 0.0f;
    float smallestMargin = 100.0f;
    for (const Scored& scored : correct_) {
        if (Natural(scored.entry)) {
            EXPECT_LT(scored.wrong.score, 60.0f) << scored.entry.file << " vs " << scored.otherText;
            highestWrong = std::max(highestWrong, scored.wrong.score);
        }
        EXPECT_LT(scored.wrong.score, scored.right.score) << scored.entry.file << " vs " << scored.otherText;
        smallestMargin = std::min(smallestMargin, scored.right.score - scored.wrong.score);
    }
    std::printf(
        "  another sentence: highest %.1f (natural voices), smallest margin below the right one %.1f\n",
        double(highestWrong), double(smallestMargin));
}

TEST_F(CorpusQuality, SilenceAndNoiseScoreBelow30) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
    };
    std::vector<Case> cases = {
        {"silence", std::vector<std::int16_t>(8000 * 3, 0)},
        {"near silence", testing::WhiteNoise(3.0, 2, 1)},
        {"quiet white noise", testing::WhiteNoise(3.0, 300, 2)},
        {"loud white noise", testing::WhiteNoise(3.0, 12000, 3)},
        {"quiet pink noise", testing::PinkNoise(3.0, 500, 4)},
        {"loud pink noise", testing::PinkNoise(3.0, 16000, 5)},
        {"long pink noise", testing::PinkNoise(8.0, 6000, 6)},
    };
    const std::vector<std::string> texts = {"Could you tell me the way to the train station?", "Yes.",
                                            "I usually have a cup of coffee before work."};
    std::vector<ScoreJob> jobs;
    for (const Case& c : cases)
        for (const std::string& text : texts) jobs.push_back({{c.samples, 8000}, text});
    const auto results = ScoreAll(jobs);
    float highest = 0.0f;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_LT(results[i].score, 30.0f) << cases[i / texts.size()].name << " / " << jobs[i].text;
        highest = std::max(highest, results[i].score);
    }
    std::printf("  silence and noise: highest %.1f\n", double(highest));
}

TEST_F(CorpusQuality, AReplacedWordScoresLowestInItsSentence) {
    int lowest = 0;
    int alone = 0;
    int unaligned = 0;
    for (const Scored& scored : replaced_) {
        const auto& words = scored.right.words;
        const auto& scores = scored.right.wordScores;
        ASSERT_EQ(words.size(), scores.size());
        std::size_t target = words.size();
        for (std::size_t i = 0; i < words.size(); ++i)
            if (words[i].find(scored.entry.replaced) == 0) target = i;
        ASSERT_LT(target, words.size()) << scored.entry.file;
        const float others = [&] {
            float minimum = 1000.0f;
            for (std::size_t i = 0; i < scores.size(); ++i)
                if (i != target) minimum = std::min(minimum, scores[i]);
            return minimum;
        }();
        // Only an aligned reading counts: a failed alignment scores every word 0, which would
        // otherwise pass as the replaced word tied at the bottom.
        if (!scored.right.aligned) {
            ++unaligned;
            std::printf("  not aligned: %s (%s)\n", scored.entry.file.c_str(), scored.entry.replaced.c_str());
        } else if (scores[target] <= others) {
            ++lowest;
            if (scores[target] < others) ++alone;
        } else {
            std::printf("  not lowest: %s (%s %.1f, another word %.1f)\n", scored.entry.file.c_str(),
                        scored.entry.replaced.c_str(), double(scores[target]), double(others));
        }
    }
    std::printf("  replaced word lowest and aligned: %d of %zu (alone lowest %d, not aligned %d)\n", lowest,
                replaced_.size(), alone, unaligned);
    ASSERT_FALSE(replaced_.empty());
    EXPECT_GE(double(lowest) / double(replaced_.size()), 0.80);
}

}  // namespace
}  // namespace quillora::scorer
