// The measured quality of the scorer over the corpus made at build time (see corpus_figures.hpp
// for every aim): native voices and human recordings must score high when read right, accented
// readings between those and a wrong sentence, noise low, and a word replaced or left out must
// take the blame itself. One row per kind of case; all of them come from one scoring of the
// whole corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "corpus.hpp"
#include "corpus_figures.hpp"

namespace quillora::scorer {
namespace {

using testing::Aim;
using testing::AimName;
using testing::AllAims;
using testing::CorpusEntry;
using testing::CorpusReport;

const CorpusReport& Report() {
    static const std::unique_ptr<const CorpusReport> report = [] {
        auto measured = std::make_unique<const CorpusReport>(testing::MeasureCorpus());
        std::printf("%d scorings\n", measured->scorings);
        for (const auto& aim : measured->aims)
            std::printf("  %s: %s (aim %s)\n", aim.what.c_str(), aim.measured.c_str(), aim.wanted.c_str());
        for (const std::string& note : measured->notes) std::printf("  %s\n", note.c_str());
        return measured;
    }();
    return *report;
}

TEST(CorpusQualityCorpus, HasWhatTheMeasurementsNeed) {
    std::map<std::string, std::set<std::string>> voices;
    std::map<std::string, int> readings;
    for (const CorpusEntry& entry : testing::Corpus()) {
        voices[entry.group].insert(entry.source + ":" + entry.voice);
        ++readings[entry.group + ":" + entry.reading];
    }
    EXPECT_GE(voices["native"].size(), 8u);  // 5 flite, 2 festival and the human recordings
    EXPECT_GE(voices["accented"].size(), 12u);
    EXPECT_GE(readings["native:correct"], 180);
    EXPECT_GE(readings["native:fast"], 150);
    EXPECT_GE(readings["native:omitted"], 150);
    EXPECT_GE(readings["native:replaced"], 150);
    EXPECT_GE(readings["native:number"], 100);
    EXPECT_GE(readings["accented:correct"], 300);
    EXPECT_GE(readings["native:phone-correct"], 300);
    EXPECT_GE(readings["native:phone-replaced"], 300);
}

class CorpusQuality : public ::testing::TestWithParam<Aim> {};

TEST_P(CorpusQuality, IsReached) {
    const auto& aim = Report().aims[std::size_t(GetParam())];
    std::string misses;
    for (const std::string& miss : aim.misses) misses += "\n    " + miss;
    EXPECT_TRUE(aim.met) << aim.what << ": " << aim.measured << ", aim " << aim.wanted << misses;
}

INSTANTIATE_TEST_SUITE_P(Aims, CorpusQuality, ::testing::ValuesIn(AllAims()),
                         [](const ::testing::TestParamInfo<Aim>& info) { return AimName(info.param); });

}  // namespace
}  // namespace quillora::scorer
