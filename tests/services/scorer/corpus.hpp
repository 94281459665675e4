#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/scorer/scorer.hpp"
#include "services/scorer/wav_file.hpp"

namespace quillora::scorer::testing {

// One recording of the corpus made at build time (see CMakeLists.txt).
struct CorpusEntry {
    std::string file;
    std::string source;  // "flite", "human" or "espeak"
    std::string voice;
    std::string id;        // sentence id: the same id is the same sentence
    std::string reading;   // "correct" or "replaced" (one word read as another)
    std::string text;      // the sentence the recording is meant to read
    std::string replaced;  // for a replaced reading, the word that was not read
};

const std::vector<CorpusEntry>& Corpus();
std::vector<CorpusEntry> CorpusWhere(const std::function<bool(const CorpusEntry&)>& keep);

PcmAudio LoadCorpusAudio(const std::string& file);
std::string ReadCorpusFile(const std::string& file);

// One scorer for the whole test program: loading the dictionary once is what the service does.
const Scorer& SharedScorer();

// Scores every job on `threads` threads at once; results in job order.
struct ScoreJob {
    PcmAudio audio;
    std::string text;
};
std::vector<ScoreResult> ScoreAll(const std::vector<ScoreJob>& jobs, unsigned threads = 8);

// Deterministic noise at 8 kHz.
std::vector<std::int16_t> WhiteNoise(double seconds, int amplitude, std::uint32_t seed);
std::vector<std::int16_t> PinkNoise(double seconds, int amplitude, std::uint32_t seed);

}  // namespace quillora::scorer::testing
