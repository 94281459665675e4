/*
 * Gives the scorer tests their material: recordings listed in a manifest, generated noise, and one
 * shared scorer to run them through. The manifest and the scorer are each loaded on first use and
 * then kept for the life of the program. Files are read from disk anew on each call. Load problems
 * with audio or the scorer are reported as test failures from in here, and only a missing scorer
 * ends the program.
 */
#include "corpus.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace quillora::scorer::testing {
namespace {

// Empty fields are kept, so columns stay in place: "a<tab><tab>b" gives three fields, and an empty
// line gives one. For the last field the count passed to substr is huge and is cut at the end of
// the line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

}  // namespace

// A missing manifest gives an empty list without any failure here, so callers have to notice that
// nothing was measured.
const std::vector<CorpusEntry>& Corpus() {
    static const std::vector<CorpusEntry> corpus = [] {
        std::vector<CorpusEntry> entries;
        std::ifstream in(std::string(QUILLORA_SCORER_CORPUS) + "/manifest.tsv");
        std::string line;
        while (std::getline(in, line)) {
            const auto fields = SplitTabs(line);
            // The ninth column, the sound, is optional. The columns are in the order of
            // CorpusEntry's fields, which the initialiser below relies on.
            if (fields.size() != 8 && fields.size() != 9) continue;
            entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                               fields[7], fields.size() > 8 ? fields[8] : ""});
        }
        return entries;
    }();
    return corpus;
}

std::vector<CorpusEntry> CorpusWhere(const std::function<bool(const CorpusEntry&)>& keep) {
    std::vector<CorpusEntry> out;
    for (const CorpusEntry& entry : Corpus())
        if (keep(entry)) out.push_back(entry);
    return out;
}

// A file that cannot be opened comes back as an empty string; LoadCorpusAudio then reports what
// the parser makes of it.
std::string ReadCorpusFile(const std::string& file) {
    std::ifstream in(std::string(QUILLORA_SCORER_CORPUS) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// On failure the test is marked failed but goes on with empty audio.
PcmAudio LoadCorpusAudio(const std::string& file) {
    std::string error;
    auto audio = ParseStrictPcm16Wav(ReadCorpusFile(file), &error);
    EXPECT_TRUE(audio) << file << ": " << error;
    return audio ? std::move(*audio) : PcmAudio{};
}

const Scorer& SharedScorer() {
    static const std::unique_ptr<Scorer> scorer = [] {
        std::string error;
        auto created = Scorer::Create({}, &error);
        if (!created) ADD_FAILURE() << error;
        return created;
    }();
    // A reference has to be returned, so there is no way to go on without a scorer; the reason was
    // already recorded above.
    if (!scorer) std::abort();
    return *scorer;
}

// The workers share one scorer and need no lock for the results: the vector has its full size
// beforehand and each index is written by one thread. With zero threads nothing is scored and the
// results stay default.
std::vector<ScoreResult> ScoreAll(const std::vector<ScoreJob>& jobs, unsigned threads, ScoreDetail detail) {
    const Scorer& scorer = SharedScorer();
    std::vector<ScoreResult> results(jobs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The increment hands out each index once, so a thread with short jobs simply takes
            // more of them.
            for (std::size_t i = next++; i < jobs.size(); i = next++)
                results[i] =
                    scorer.Score(jobs[i].audio.samples, jobs[i].audio.sampleRate, jobs[i].text, detail);
        });
    }
    for (std::thread& worker : workers) worker.join();
    return results;
}

// The amplitude is an inclusive bound and must fit 16 bits, at most 32767.
std::vector<std::int16_t> WhiteNoise(double seconds, int amplitude, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<std::int16_t> out(std::size_t(seconds * 8000));
    for (auto& value : out) value = std::int16_t(sample(random));
    return out;
}

std::vector<std::int16_t> PinkNoise(double seconds, int amplitude, std::uint32_t seed) {
    // Paul Kellet's filter over white noise: about -3 dB per octave.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<double> raw(std::size_t(seconds * 8000));
    // Starts just above zero so that the division below is defined even for silent input.
    double peak = 1e-9;
    for (double& value : raw) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // b6 is added before it is renewed, so it carries the previous sample's share.
        value = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        peak = std::max(peak, std::abs(value));
    }
    // Scaled by the measured peak: unlike in WhiteNoise, the loudest sample lands on the amplitude
    // itself.
    std::vector<std::int16_t> out(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        out[i] = std::int16_t(std::lround(raw[i] / peak * amplitude));
    return out;
}

}  // namespace quillora::scorer::testing
