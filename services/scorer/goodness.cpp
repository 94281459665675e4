#include "services/scorer/goodness.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillora::scorer {
namespace {

constexpr double PerfectGop = -1.0;  // nats per frame at and above which a word scores 100
constexpr double ZeroGop = -4.0;     // and at and below which it scores 0
constexpr double FullCoverage = 0.75;
constexpr double FullySpoken = 0.5;  // share of a word's frames the free loop must hear as speech

int Overlap(int firstA, int lastA, int firstB, int lastB) {
    return std::max(0, std::min(lastA, lastB) - std::max(firstA, firstB) + 1);
}

float OneDecimal(double value) { return float(std::round(value * 10.0) / 10.0); }

// The free loop's score over frames [first, last], each phone's score spread evenly over
// its frames.
double LoopScoreOver(std::span<const LoopPhone> loop, int first, int last) {
    double score = 0.0;
    for (const LoopPhone& phone : loop) {
        const int shared = Overlap(first, last, phone.firstFrame, phone.lastFrame);
        if (shared > 0)
            score += double(phone.acousticScore) * shared / (phone.lastFrame - phone.firstFrame + 1);
    }
    return score;
}

}  // namespace

Goodness ScoreGoodness(std::span<const AlignedWord> aligned, std::span<const LoopPhone> loop,
                       std::size_t sentenceWords, double natsPerScoreUnit) {
    Goodness result;
    result.wordGop.assign(sentenceWords, ZeroGop);
    result.wordScores.assign(sentenceWords, 0.0f);

    std::vector<double> difference(sentenceWords, 0.0);
    std::vector<int> frames(sentenceWords, 0);
    std::vector<int> heard(sentenceWords, 0);
    for (const AlignedWord& word : aligned) {
        if (word.sentenceWord >= sentenceWords || word.lastFrame < word.firstFrame) continue;
        difference[word.sentenceWord] +=
            word.acousticScore - LoopScoreOver(loop, word.firstFrame, word.lastFrame);
        frames[word.sentenceWord] += word.lastFrame - word.firstFrame + 1;
        for (const LoopPhone& phone : loop)
            if (!phone.silence)
                heard[word.sentenceWord] +=
                    Overlap(word.firstFrame, word.lastFrame, phone.firstFrame, phone.lastFrame);
    }
    double weighted = 0.0;
    int totalFrames = 0;
    result.wordSpeech.assign(sentenceWords, 0.0);
    for (std::size_t i = 0; i < sentenceWords; ++i) {
        if (frames[i] == 0) continue;
        const double gop = difference[i] * natsPerScoreUnit / frames[i];
        result.wordGop[i] = gop;
        result.wordSpeech[i] = double(heard[i]) / frames[i];
        // Noise, or a word left out and squeezed into a pause, aligns over what the free loop
        // hears as silence; the forced phones can fit that as well as the free loop does.
        const double spoken = std::min(1.0, result.wordSpeech[i] / FullySpoken);
        const double score =
            100.0 * std::clamp((std::min(gop, 0.0) - ZeroGop) / (PerfectGop - ZeroGop), 0.0, 1.0) * spoken;
        result.wordScores[i] = OneDecimal(score);
        weighted += score * frames[i];
        totalFrames += frames[i];
    }

    int speechFrames = 0;
    for (const LoopPhone& phone : loop)
        if (!phone.silence) speechFrames += phone.lastFrame - phone.firstFrame + 1;
    const int coveredFrames = std::accumulate(heard.begin(), heard.end(), 0);
    if (speechFrames == 0 || totalFrames == 0) {
        // Nothing was said: no word can have been said well either.
        std::fill(result.wordScores.begin(), result.wordScores.end(), 0.0f);
        return result;
    }
    result.coverage = double(coveredFrames) / speechFrames;
    result.total = OneDecimal(weighted / totalFrames * std::min(1.0, result.coverage / FullCoverage));
    return result;
}

}  // namespace quillora::scorer
