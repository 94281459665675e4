// Scores the whole corpus made at build time and prints every figure the scorer is measured
// by, with what it should reach; exits 1 when an aim is missed.
//   quillora_scorer_measure [THREADS]
// Or scores one recording of the corpus against a sentence and prints each word's score, time
// and phones (each phone's score and its goodness in nats per frame), with ±1 LSB dither of the
// given seed added first if one is given:
//   quillora_scorer_measure --score FILE "SENTENCE" [DITHER_SEED]
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "corpus.hpp"
#include "corpus_figures.hpp"

int main(int argc, char** argv) {
    using namespace quillora::scorer::testing;
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--score") {
        quillora::scorer::PcmAudio audio = LoadCorpusAudio(argv[2]);
        if (argc == 5) audio.samples = Dithered(std::move(audio.samples), std::uint32_t(std::stoul(argv[4])));
        const quillora::scorer::ScoreResult result = SharedScorer().Score(
            audio.samples, audio.sampleRate, argv[3], quillora::scorer::ScoreDetail::Phones);
        std::printf("%.1f%s\n", double(result.score), result.aligned ? "" : " (not aligned)");
        for (std::size_t i = 0; i < result.words.size(); ++i) {
            const auto& detail = result.details[i];
            std::printf("  %s %.1f  %.2f-%.2f s ", result.words[i].c_str(), double(result.wordScores[i]),
                        double(detail.start), double(detail.end));
            for (const auto& phone : detail.phones)
                std::printf(" %s %.1f (%.2f)", phone.phone.c_str(), double(phone.score), phone.goodness);
            std::printf("\n");
        }
        return 0;
    }
    const unsigned threads = argc > 1 ? unsigned(std::stoul(argv[1])) : 8u;
    const CorpusReport report = MeasureCorpus(threads);
    int missed = 0;
    std::printf("%d scorings\n\n", report.scorings);
    for (const AimResult& aim : report.aims) {
        std::printf("%-4s %s: %s (aim %s)\n", aim.met ? "ok" : "MISS", aim.what.c_str(), aim.measured.c_str(),
                    aim.wanted.c_str());
        for (const std::string& miss : aim.misses) std::printf("       %s\n", miss.c_str());
        if (!aim.met) ++missed;
    }
    std::printf("\n");
    for (const std::string& note : report.notes) std::printf("  %s\n", note.c_str());
    std::printf("\n%d of %zu aims missed\n", missed, report.aims.size());
    return missed == 0 ? 0 : 1;
}
