#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillora::scorer::testing {

// What the scorer must reach on the corpus made at build time, one row per kind of case.
enum class Aim {
    NativeCorrectAtLeast80,   // correct native readings at normal speed scoring 80 or more
    NativeFastAtLeast80,      // fast native readings (about 240-290 words per minute)
    NativeSlowAtLeast80,      // slow native readings
    NativeNoWordBelow30,      // correct native readings of which no word scores below 30
    AccentedMedian,           // median of correct accented readings
    AccentedAboveWrong,       // accented reading above its speaker's highest other-sentence score
    AccentedReplacedLowest,   // in an accented reading, the replaced word still the lowest
    OtherSentenceBelow60,     // any recording scored against a sentence it does not read
    RightAboveOtherSentence,  // the right sentence always scores above another one
    NoiseBelow30,             // silence, noise and tones
    OmittedWordBlamed,        // a left-out word below 30, its neighbours 40 or more
    ReplacedWordStandsOut,    // a replaced word 30 or more below the median of the others
    DitherMovesTotalLittle,   // ±1 LSB dither: how far a total moves
    DitherMovesWordLittle,    // ... and a word
    NumbersReadEitherWay,     // number sentences read in any common way: total 80, the number 60
    PhoneReplacedLowest,      // one sound said as another or dropped: that sound alone lowest of its word
    PhoneReplacedStandsOut,   // ... that sound 30 or more below the median of the word's other sounds
    NativePhonesAtLeast60,    // sounds of correct native readings scoring 60 or more
    DitherMovesPhoneLittle,   // ±1 LSB dither: how far a sound moves
};

struct AimResult {
    Aim aim;
    std::string name;      // identifier-like, for test names: "NativeCorrectAtLeast80"
    std::string what;      // what is measured, in words
    std::string measured;  // "187 of 195 (95.9 %)"
    std::string wanted;    // ">= 95 %"
    bool met = false;
    std::vector<std::string> misses;  // the cases that missed, worst first (at most a few)
};

struct CorpusReport {
    std::vector<AimResult> aims;     // in the order of Aim
    std::vector<std::string> notes;  // further figures, for the README
    int scorings = 0;
};

// Every aim, as a list for test tables.
const std::vector<Aim>& AllAims();
std::string AimName(Aim aim);

// The samples with ±1 LSB of deterministic noise of `seed` added: the dither of the corpus's
// dithered readings (the n-th correct native reading of the corpus has seed n).
std::vector<std::int16_t> Dithered(std::vector<std::int16_t> samples, std::uint32_t seed);

// Scores the whole corpus (and generated noise) on `threads` threads and measures every aim.
CorpusReport MeasureCorpus(unsigned threads = 8);

}  // namespace quillora::scorer::testing
