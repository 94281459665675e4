#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillora::scorer {

// A spoken word of the forced alignment, tied to the sentence word it belongs to ("21" is
// said as two spoken words, both belonging to one sentence word).
struct AlignedWord {
    std::size_t sentenceWord = 0;
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive
    std::int32_t acousticScore = 0;
};

// A phone of the free phone loop.
struct LoopPhone {
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive
    std::int32_t acousticScore = 0;
    bool silence = false;
};

struct Goodness {
    std::vector<double> wordGop;     // nats per frame, one per sentence word
    std::vector<float> wordScores;   // 0..100, one decimal
    std::vector<double> wordSpeech;  // share of each word's frames the free loop hears as speech
    // How far each word counts as spoken (0..1): its score is what its goodness gives times this.
    std::vector<double> wordSpoken;
    double coverage = 0.0;  // share of the free loop's speech inside aligned words
    double said = 0.0;      // share of the weights in the words the alignment kept
    float total = 0.0f;     // 0..100, one decimal
};

// Goodness of pronunciation: per sentence word, how much worse the forced path scores than
// the best free phone sequence over the same frames, per frame (at least 10 frames: a shorter
// word's difference is shared out over 10), shrunk towards the free loop's for a word of fewer
// than 3 phones by its phones' share of 3 (`weights` are the words' phones). The free loop's
// score is spread over each phone's frames (evenly, or by `frameScores`: see below). A word
// within 1.5 nats per frame of the free loop scores 100, falling to 30 at 5.75 nats below and to
// 0 at 9.5; a word is scored down in proportion when the mean of the shares of its own frames
// and of all aligned frames that the free loop hears as speech is below a half (noise aligned to
// a sentence), every word is scored down when the free loop hears less than 7/10 of all aligned
// frames as speech (to 0 at a half: tones or noise, not a reading), and a sentence word the
// alignment left out scores 0. The total is the mean of the word scores, each weighted by
// `weights`, lowered when the aligned words cover less than 3/4 of the speech (a sentence read
// with words left out, or another sentence read) and when the words the alignment kept hold
// less than 0.85 of the weights (noise or a tone aligned to a sentence leaves out many of its
// words). No speech at all scores 0.
//
// `frameScores`, when given (one per frame), is each frame's best context-independent senone
// score: a free loop phone's score is then shared out over its frames as those scores plus an
// even share of the rest, so that a word boundary moved by a frame or two moves only what
// those frames cost, not an even share of a phone that may have cost nothing there.
Goodness ScoreGoodness(std::span<const AlignedWord> aligned, std::span<const LoopPhone> loop,
                       std::span<const double> weights, double natsPerScoreUnit,
                       std::span<const std::int32_t> frameScores = {});

// A score as the scorer gives it: rounded to one decimal.
float OneDecimal(double value);

// The total of word scores as ScoreGoodness makes it: their mean, each weighted by `weights`,
// lowered when `coverage` is below 3/4 and when `said` (the share of the weights in words not
// left out) is below 0.85. 0..100, one decimal.
float TotalScore(std::span<const float> wordScores, std::span<const double> weights, double coverage,
                 double said);

}  // namespace quillora::scorer
