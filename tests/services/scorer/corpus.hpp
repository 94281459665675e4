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
    std::string source;  // "flite", "festival", "human" or "espeak"
    std::string voice;   // a speaker: "slt", "slt-spanish" (slt with a Spanish accent), "es", …
    std::string id;      // sentence id: the same id is the same sentence
    // "correct", "fast", "slow", "replaced" (one word read as another), "omitted" (one word
    // left out), "number" (a sentence with a number, read in one of its common ways),
    // "short-replaced" (a word of one or two phones read as another), "phone-correct",
    // "phone-replaced" (see `sound`), "mixed"
    std::string reading;
    std::string text;      // the sentence the recording is meant to read
    std::string replaced;  // for a replaced or omitted reading, the word that was not read
    // "native" (flite, festival, human recordings), "accented" (English said with another
    // language's sounds) or "espeak" (espeak-ng's own English voices)
    std::string group;
    // For "phone-correct" and "phone-replaced" readings (a sentence read right, and with one sound
    // of `replaced` said as another or dropped): the sound, "TH>S" (the dictionary's TH said as S)
    // or "D>-" (D not said).
    std::string sound;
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
std::vector<ScoreResult> ScoreAll(const std::vector<ScoreJob>& jobs, unsigned threads = 8,
                                  ScoreDetail detail = ScoreDetail::None);

// Deterministic noise at 8 kHz.
std::vector<std::int16_t> WhiteNoise(double seconds, int amplitude, std::uint32_t seed);
std::vector<std::int16_t> PinkNoise(double seconds, int amplitude, std::uint32_t seed);

}  // namespace quillora::scorer::testing
