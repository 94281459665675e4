#include "services/scorer/goodness.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillora::scorer {
namespace {

// Word score from goodness, in nats per frame: 100 from PerfectGop, falling to KneeScore at
// KneeGop and on to 0 at ZeroGop. Native speech at 8 kHz reaches -4 to -6 on words with
// sibilants and on fast speech (the model was trained on the full 16 kHz band), while a word
// read as another or a wrong sentence lies mostly below -6: the slope is gentle down to the
// knee and steep below it.
constexpr double PerfectGop = -1.5;
constexpr double KneeGop = -5.75;
constexpr double KneeScore = 30.0;
constexpr double ZeroGop = -9.5;
// A word's goodness is spread over at least this many frames. "a" or "the" aligned in the
// fewest frames its phones allow (3 for "a") carries too little evidence for its score per
// frame to condemn it: at 8 kHz such short function words reached -10 in correct native speech.
// 10 since the model's means are moved to narrowband speech: an accented function word ("the"
// said as /da/) no longer falls below the word read in place of another one as often, while
// another sentence and noise stay as far below their limits as with 8 frames before.
constexpr int MinEvidenceFrames = 10;
// A word of fewer phones than this has its goodness shrunk towards the free loop's by its
// phones' share: a third of it counts for "a", two thirds for "the" or "were". An accent changes
// single phones, and in a word of one or two phones that is all or half of the word: "the" said
// as /za/ or "were" as /ver/ fell as far below the free loop as a word read in place of another
// one, and took the blame for it.
constexpr double MinEvidencePhones = 3.0;
constexpr double FullCoverage = 0.75;
// When the words the alignment kept (did not leave out) hold less than this share of the
// sentence's weight, the total is lowered in proportion, beyond the 0 each word left out counts:
// noise or a tone aligned to a sentence leaves out a third of its words and stretches one of the
// others over most of it.
constexpr double FullySaid = 0.85;
constexpr double FullySpoken = 0.5;  // share of a word's frames the free loop must hear as speech
// Share of all aligned frames the free loop hears as speech: in every reading of the corpus at
// least 0.73 (espeak-ng's voices; native voices 0.87), in tones and noise aligned to a
// sentence 0.6 or less. Below SpeechLikeSentence the words score down, to 0 at NonSpeechSentence.
constexpr double SpeechLikeSentence = 0.7;
constexpr double NonSpeechSentence = 0.5;

int Overlap(int firstA, int lastA, int firstB, int lastB) {
    return std::max(0, std::min(lastA, lastB) - std::max(firstA, firstB) + 1);
}

double ScoreOfGop(double gop) {
    if (gop <= ZeroGop) return 0.0;
    if (gop <= KneeGop) return KneeScore * (gop - ZeroGop) / (KneeGop - ZeroGop);
    if (gop >= PerfectGop) return 100.0;
    return KneeScore + (100.0 - KneeScore) * (gop - KneeGop) / (PerfectGop - KneeGop);
}

// The free loop's score over frames [first, last]: of each phone overlapping them, the best
// scores of the frames shared plus an even share of the rest of the phone's score, or an even
// share of all of it when the frames' scores are not known. `bestBefore[f]` is the sum of the
// frames' best scores before frame f (empty when they are not known).
double LoopScoreOver(std::span<const LoopPhone> loop, std::span<const double> bestBefore, int first,
                     int last) {
    double score = 0.0;
    for (const LoopPhone& phone : loop) {
        const int shared = Overlap(first, last, phone.firstFrame, phone.lastFrame);
        if (shared <= 0) continue;
        const int length = phone.lastFrame - phone.firstFrame + 1;
        if (phone.firstFrame < 0 || std::size_t(phone.lastFrame) + 1 >= bestBefore.size()) {
            score += double(phone.acousticScore) * shared / length;
            continue;
        }
        const auto bestOver = [&](int from, int to) {
            return bestBefore[std::size_t(to) + 1] - bestBefore[std::size_t(from)];
        };
        const double bestShared =
            bestOver(std::max(first, phone.firstFrame), std::min(last, phone.lastFrame));
        score += bestShared + (double(phone.acousticScore) - bestOver(phone.firstFrame, phone.lastFrame)) *
                                  shared / length;
    }
    return score;
}

}  // namespace

float OneDecimal(double value) { return float(std::round(value * 10.0) / 10.0); }

Goodness ScoreGoodness(std::span<const AlignedWord> aligned, std::span<const LoopPhone> loop,
                       std::span<const double> weights, double natsPerScoreUnit,
                       std::span<const std::int32_t> frameScores) {
    const std::size_t sentenceWords = weights.size();
    Goodness result;
    result.wordGop.assign(sentenceWords, ZeroGop);
    result.wordScores.assign(sentenceWords, 0.0f);

    std::vector<double> bestBefore;
    if (!frameScores.empty()) {
        bestBefore.assign(frameScores.size() + 1, 0.0);
        for (std::size_t f = 0; f < frameScores.size(); ++f)
            bestBefore[f + 1] = bestBefore[f] + frameScores[f];
    }
    std::vector<double> difference(sentenceWords, 0.0);
    std::vector<int> frames(sentenceWords, 0);
    std::vector<int> heard(sentenceWords, 0);
    for (const AlignedWord& word : aligned) {
        if (word.sentenceWord >= sentenceWords || word.lastFrame < word.firstFrame) continue;
        difference[word.sentenceWord] +=
            word.acousticScore - LoopScoreOver(loop, bestBefore, word.firstFrame, word.lastFrame);
        frames[word.sentenceWord] += word.lastFrame - word.firstFrame + 1;
        for (const LoopPhone& phone : loop)
            if (!phone.silence)
                heard[word.sentenceWord] +=
                    Overlap(word.firstFrame, word.lastFrame, phone.firstFrame, phone.lastFrame);
    }
    int totalFrames = 0;
    const int alignedFrames = std::accumulate(frames.begin(), frames.end(), 0);
    // How much of the aligned sentence the free loop hears as speech.
    const double sentenceSpeech =
        alignedFrames > 0 ? double(std::accumulate(heard.begin(), heard.end(), 0)) / alignedFrames : 0.0;
    result.wordSpeech.assign(sentenceWords, 0.0);
    result.wordSpoken.assign(sentenceWords, 0.0);
    // Two tones, or loud noise, aligned to a sentence can fit its words as well as the free loop
    // does, while the loop hears much of them as silence or noise: not speech.
    const double sentenceSpoken =
        std::clamp((sentenceSpeech - NonSpeechSentence) / (SpeechLikeSentence - NonSpeechSentence), 0.0, 1.0);
    for (std::size_t i = 0; i < sentenceWords; ++i) {
        if (frames[i] == 0) continue;
        const double gop = difference[i] * natsPerScoreUnit / std::max(frames[i], MinEvidenceFrames) *
                           std::min(1.0, weights[i] / MinEvidencePhones);
        result.wordGop[i] = gop;
        result.wordSpeech[i] = double(heard[i]) / frames[i];
        // Noise aligned to a sentence lies over what the free loop hears as silence, and the
        // forced phones can fit that as well as the free loop does. A quiet word of a reading
        // can be heard as silence too, or not, on an inaudible change of the recording: a word
        // counts as spoken by the mean of how far it and the sentence around it are heard as
        // speech.
        const double spoken = std::min(1.0, (result.wordSpeech[i] + sentenceSpeech) / 2.0 / FullySpoken);
        result.wordSpoken[i] = spoken * sentenceSpoken;
        const double score = ScoreOfGop(gop) * spoken * sentenceSpoken;
        result.wordScores[i] = OneDecimal(score);
        totalFrames += frames[i];
    }

    int speechFrames = 0;
    for (const LoopPhone& phone : loop)
        if (!phone.silence) speechFrames += phone.lastFrame - phone.firstFrame + 1;
    const int coveredFrames = std::accumulate(heard.begin(), heard.end(), 0);
    if (speechFrames == 0 || totalFrames == 0) {
        // Nothing was said: no word can have been said well either.
        std::fill(result.wordScores.begin(), result.wordScores.end(), 0.0f);
        std::fill(result.wordSpoken.begin(), result.wordSpoken.end(), 0.0);
        return result;
    }
    result.coverage = double(coveredFrames) / speechFrames;
    double allWeight = 0.0;
    double saidWeight = 0.0;
    for (std::size_t i = 0; i < sentenceWords; ++i) {
        allWeight += weights[i];
        if (frames[i] > 0) saidWeight += weights[i];
    }
    result.said = allWeight > 0.0 ? saidWeight / allWeight : 0.0;
    result.total = TotalScore(result.wordScores, weights, result.coverage, result.said);
    return result;
}

float TotalScore(std::span<const float> wordScores, std::span<const double> weights, double coverage,
                 double said) {
    // Every word counts, said or not: a word left out scores 0.
    double weighted = 0.0;
    double totalWeight = 0.0;
    for (std::size_t i = 0; i < wordScores.size() && i < weights.size(); ++i) {
        weighted += wordScores[i] * weights[i];
        totalWeight += weights[i];
    }
    if (totalWeight <= 0.0) return 0.0f;
    return OneDecimal(weighted / totalWeight * std::min(1.0, coverage / FullCoverage) *
                      std::min(1.0, said / FullySaid));
}

}  // namespace quillora::scorer
