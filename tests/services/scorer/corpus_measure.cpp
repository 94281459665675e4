// Scores the whole corpus made at build time and prints every figure the scorer is measured
// by, with what it should reach; exits 1 when an aim is missed.
//   quillora_scorer_measure [THREADS]
#include <cstdio>
#include <string>

#include "corpus_figures.hpp"

int main(int argc, char** argv) {
    using namespace quillora::scorer::testing;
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
