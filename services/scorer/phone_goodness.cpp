#include "services/scorer/phone_goodness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora::scorer {
namespace {

constexpr double MinusInfinity = -std::numeric_limits<double>::infinity();

// The path scores are scaled by this before the posteriors are taken. At 1 (the paths' own
// likelihoods) the best boundaries take nearly all of a frame, and ±1 LSB dither moved a phone by
// 28 points; at 0.3 by 19; at a tenth nearly as likely boundaries share the frames (8 points);
// at 0.05 a phone takes in so much of its neighbours that correct native phones score lower
// (95 % instead of 97 % at 60 or more) and dither moved one by 26 again.
constexpr double PosteriorScale = 0.1;
// A rival that is not a common substitute counts only by how far it fits more than this better,
// in nats a frame.
constexpr double UncommonRivalNats = 3.0;
// A phone's goodness is shared over at least this many frames.
constexpr double MinEvidenceFrames = 8.0;
// Phone score from goodness: 100 from PerfectPhone, falling to KneeScore at KneePhone and on to
// 0 at ZeroPhone, in nats a frame. Correct native phones at 8 kHz reach -1 to -2 (a stop's
// closure, a reduced vowel), a sound said as another mostly below -2.
constexpr double PerfectPhone = -0.75;
constexpr double KneePhone = -2.0;
constexpr double KneeScore = 70.0;
constexpr double ZeroPhone = -6.0;

double AddLogs(double a, double b) {
    if (a == MinusInfinity) return b;
    if (b == MinusInfinity) return a;
    return std::max(a, b) + std::log1p(std::exp(-std::abs(a - b)));
}

// The best score of a frame among some senones.
std::int32_t Best(const SenoneFrames& frames, int frame, const PhoneStates& senones) {
    std::int32_t best = std::numeric_limits<std::int32_t>::min();
    for (const int senone : senones) best = std::max(best, frames.At(frame, senone));
    return best;
}

// One state of the chain the recording is aligned to: a state of a phone, or a pause.
struct Node {
    int senone = -1;  // -1: a pause
    std::size_t word = 0;
    std::size_t phone = 0;
    int first = 0;  // the frames it may hold
    int last = -1;
    std::size_t at = 0;  // where its frames start in the per-node tables
    bool Holds(int frame) const { return frame >= first && frame <= last; }
};

// Of a phone on one frame: how much better than the phone itself its best fitting rival fits
// there, in score units (0 or below); an uncommon rival counts only beyond its handicap.
std::int32_t BehindRivals(const SenoneFrames& frames, int frame, const PhoneToJudge& phone,
                          std::int32_t uncommonHandicap) {
    const std::int32_t own = Best(frames, frame, phone.states);
    std::int32_t best = own;
    for (std::size_t r = 0; r < phone.rivals.size(); ++r) {
        const bool common = r < phone.common.size() && phone.common[r];
        best = std::max(best, Best(frames, frame, phone.rivals[r]) - (common ? 0 : uncommonHandicap));
    }
    return own - best;
}

}  // namespace

std::vector<std::vector<double>> JudgePhones(const SenoneFrames& frames, std::span<const WordToJudge> words,
                                             const PhoneStates& pause, double natsPerScoreUnit, int margin) {
    std::vector<std::vector<double>> out(words.size());
    for (std::size_t w = 0; w < words.size(); ++w) out[w].assign(words[w].phones.size(), MinusInfinity);
    const int count = frames.Frames();
    if (count <= 0 || words.empty() || pause.empty() || natsPerScoreUnit <= 0.0) return out;
    for (const WordToJudge& word : words) {
        if (word.phones.empty() || word.firstFrame < 0 || word.lastFrame < word.firstFrame ||
            word.lastFrame >= count)
            return out;
        for (const PhoneToJudge& phone : word.phones)
            if (phone.states.empty()) return out;
    }

    // The chain: a pause, then each word's states and a pause after it. Each state may hold the
    // frames of its word widened by the margin, a pause those of the words on either side.
    std::vector<Node> nodes;
    nodes.push_back({-1, 0, 0, 0, std::min(count - 1, words.front().lastFrame + margin), 0});
    for (std::size_t w = 0; w < words.size(); ++w) {
        const int first = std::max(0, words[w].firstFrame - margin);
        const int last = std::min(count - 1, words[w].lastFrame + margin);
        for (std::size_t p = 0; p < words[w].phones.size(); ++p)
            for (const int senone : words[w].phones[p].states)
                nodes.push_back({senone, w, p, first, last, 0});
        const int pauseLast =
            w + 1 < words.size() ? std::min(count - 1, words[w + 1].lastFrame + margin) : count - 1;
        nodes.push_back({-1, w, 0, first, pauseLast, 0});
    }
    const std::size_t n = nodes.size();
    // Windows never go back along the chain.
    for (std::size_t s = 1; s < n; ++s) {
        nodes[s].first = std::max(nodes[s].first, nodes[s - 1].first);
        nodes[s].last = std::max(nodes[s].last, nodes[s - 1].last);
    }
    std::size_t cells = 0;
    for (Node& node : nodes) {
        node.at = cells;
        cells += std::size_t(std::max(0, node.last - node.first + 1));
    }
    const auto cell = [&](std::size_t s, int frame) {
        return nodes[s].at + std::size_t(frame - nodes[s].first);
    };
    const auto isPause = [&](std::size_t s) { return nodes[s].senone < 0; };

    std::vector<double> emit(cells);
    for (std::size_t s = 0; s < n; ++s)
        for (int t = nodes[s].first; t <= nodes[s].last; ++t)
            emit[cell(s, t)] = PosteriorScale * natsPerScoreUnit *
                               double(isPause(s) ? Best(frames, t, pause) : frames.At(t, nodes[s].senone));
    const auto value = [&](const std::vector<double>& table, std::size_t s, int frame) {
        return nodes[s].Holds(frame) ? table[cell(s, frame)] : MinusInfinity;
    };

    // Forward: a state is held, or the path moves on to the next, passing a pause by if it likes.
    std::vector<double> forward(cells, MinusInfinity);
    if (nodes[0].Holds(0)) forward[cell(0, 0)] = emit[cell(0, 0)];
    if (nodes[1].Holds(0)) forward[cell(1, 0)] = emit[cell(1, 0)];
    for (int t = 1; t < count; ++t)
        for (std::size_t s = 0; s < n; ++s) {
            if (!nodes[s].Holds(t)) continue;
            double from = value(forward, s, t - 1);
            if (s >= 1) from = AddLogs(from, value(forward, s - 1, t - 1));
            if (s >= 2 && isPause(s - 1)) from = AddLogs(from, value(forward, s - 2, t - 1));
            if (from != MinusInfinity) forward[cell(s, t)] = from + emit[cell(s, t)];
        }
    const double total = AddLogs(value(forward, n - 1, count - 1), value(forward, n - 2, count - 1));
    if (total == MinusInfinity) return out;
    std::vector<double> backward(cells, MinusInfinity);
    if (nodes[n - 1].Holds(count - 1)) backward[cell(n - 1, count - 1)] = 0.0;
    if (nodes[n - 2].Holds(count - 1)) backward[cell(n - 2, count - 1)] = 0.0;
    for (int t = count - 1; t-- > 0;)
        for (std::size_t s = 0; s < n; ++s) {
            if (!nodes[s].Holds(t)) continue;
            double to = MinusInfinity;
            const auto into = [&](std::size_t next) {
                if (next >= n || !nodes[next].Holds(t + 1)) return;
                const double after = backward[cell(next, t + 1)];
                if (after != MinusInfinity) to = AddLogs(to, after + emit[cell(next, t + 1)]);
            };
            into(s);
            into(s + 1);
            if (s + 2 < n && isPause(s + 1)) into(s + 2);
            backward[cell(s, t)] = to;
        }

    // Each phone's frames, weighed by how likely they are its own, against its rivals on each.
    const auto handicap = std::int32_t(std::lround(UncommonRivalNats / natsPerScoreUnit));
    std::vector<std::vector<double>> weight(words.size()), sum(words.size());
    for (std::size_t w = 0; w < words.size(); ++w) {
        weight[w].assign(words[w].phones.size(), 0.0);
        sum[w].assign(words[w].phones.size(), 0.0);
    }
    // A phone's states are next to each other in the chain: how likely each frame is the phone's
    // is summed over them first, so that its rivals are weighed once a frame.
    std::vector<double> likelyAt;
    for (std::size_t s = 0; s < n;) {
        if (isPause(s)) {
            ++s;
            continue;
        }
        const std::size_t w = nodes[s].word;
        const std::size_t p = nodes[s].phone;
        std::size_t end = s;
        while (end < n && !isPause(end) && nodes[end].word == w && nodes[end].phone == p) ++end;
        const int from = nodes[s].first;
        const int to = nodes[end - 1].last;
        likelyAt.assign(std::size_t(std::max(0, to - from + 1)), 0.0);
        for (std::size_t k = s; k < end; ++k)
            for (int t = nodes[k].first; t <= nodes[k].last; ++t) {
                const double a = forward[cell(k, t)];
                const double b = backward[cell(k, t)];
                if (a != MinusInfinity && b != MinusInfinity)
                    likelyAt[std::size_t(t - from)] += std::exp(a + b - total);
            }
        const PhoneToJudge& phone = words[w].phones[p];
        for (int t = from; t <= to; ++t) {
            const double likely = likelyAt[std::size_t(t - from)];
            if (likely < 1e-4) continue;
            weight[w][p] += likely;
            sum[w][p] += likely * double(BehindRivals(frames, t, phone, handicap)) * natsPerScoreUnit;
        }
        s = end;
    }
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t p = 0; p < words[w].phones.size(); ++p)
            if (weight[w][p] > 0.0)
                out[w][p] = std::min(0.0, sum[w][p] / std::max(weight[w][p], MinEvidenceFrames));
    return out;
}

bool LearnersSayInstead(std::string_view phone, std::string_view said) {
    struct Substitutes {
        std::string_view phone;
        std::string_view said[3];
    };
    static constexpr Substitutes Table[] = {
        {"TH", {"S", "F", "T"}},
        {"DH", {"D", "Z", "L"}},
        {"V", {"W", "B", "F"}},
        {"W", {"V"}},
        {"L", {"R", "N"}},
        {"R", {"L", "W"}},
        {"N", {"L", "NG"}},
        {"NG", {"N"}},
        {"Z", {"S", "JH"}},
        {"S", {"SH", "TH"}},
        {"SH", {"S"}},
        {"ZH", {"SH", "JH", "R"}},
        {"JH", {"ZH", "CH"}},
        {"CH", {"SH", "T"}},
        {"IH", {"IY"}},
        {"IY", {"IH"}},
        {"AE", {"EH", "AA", "AH"}},
        {"EH", {"AE", "EY"}},
        {"EY", {"EH"}},
        {"UH", {"UW"}},
        {"UW", {"UH"}},
        {"AO", {"AA", "OW"}},
        {"AA", {"AO", "AH"}},
        {"AH", {"AA"}},
        {"OW", {"AO"}},
        {"D", {"T"}},
        {"B", {"P"}},
        {"G", {"K"}},
    };
    for (const Substitutes& entry : Table)
        if (entry.phone == phone)
            return std::find(std::begin(entry.said), std::end(entry.said), said) != std::end(entry.said);
    return false;
}

float PhoneScoreOfGoodness(double goodness) {
    double score = 0.0;
    if (goodness >= PerfectPhone) {
        score = 100.0;
    } else if (goodness >= KneePhone) {
        score = KneeScore + (100.0 - KneeScore) * (goodness - KneePhone) / (PerfectPhone - KneePhone);
    } else if (goodness > ZeroPhone) {
        score = KneeScore * (goodness - ZeroPhone) / (KneePhone - ZeroPhone);
    }
    return float(std::round(score * 10.0) / 10.0);
}

}  // namespace quillora::scorer
