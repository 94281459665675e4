#include "services/scorer/phone_goodness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillora::scorer {
namespace {

constexpr std::int64_t Unreached = std::numeric_limits<std::int64_t>::min() / 4;

// A phone's score from its goodness, in nats per frame: 100 from PerfectPhone, falling linearly to
// 0 at ZeroPhone.
constexpr double PerfectPhone = -1.0;
constexpr double ZeroPhone = -6.0;

// The best score of a frame among a phone's states: what the phone scores there held to one state.
std::int32_t BestState(const SenoneFrames& frames, int frame, const PhoneStates& states) {
    std::int32_t best = std::numeric_limits<std::int32_t>::min();
    for (const int senone : states) best = std::max(best, frames.At(frame, senone));
    return best;
}

// The best path of one phone over frames [first, last], left to right through its states; with
// fewer frames than states, each frame in the phone's best state for it.
std::int64_t BestPath(const SenoneFrames& frames, const PhoneStates& states, int first, int last) {
    const std::size_t n = states.size();
    if (std::size_t(last - first + 1) < n) {
        std::int64_t sum = 0;
        for (int t = first; t <= last; ++t) sum += BestState(frames, t, states);
        return sum;
    }
    std::vector<std::int64_t> best(n, Unreached);
    best[0] = frames.At(first, states[0]);
    for (int t = first + 1; t <= last; ++t) {
        for (std::size_t s = n; s-- > 0;) {
            const std::int64_t from = std::max(best[s], s > 0 ? best[s - 1] : Unreached);
            best[s] = from <= Unreached ? Unreached : from + frames.At(t, states[s]);
        }
    }
    return best[n - 1];
}

}  // namespace

std::vector<AlignedPhone> AlignPhones(const SenoneFrames& frames, std::span<const PhoneStates> phones,
                                      std::span<const PhoneStates> competitors, int first, int last,
                                      double natsPerScoreUnit) {
    if (phones.empty() || first < 0 || last < first || last >= frames.Frames()) return {};
    for (const PhoneStates& states : phones)
        if (states.empty()) return {};
    const int length = last - first + 1;
    // The states of the whole word in order, each with its phone; held to one state per phone
    // when the word is too short for all of them.
    std::size_t allStates = 0;
    for (const PhoneStates& states : phones) allStates += states.size();
    const bool oneStateEach = std::size_t(length) < allStates;
    if (oneStateEach && std::size_t(length) < phones.size()) return {};
    std::vector<std::size_t> phoneOf;
    std::vector<int> senoneOf;  // -1: the phone's best state on each frame
    for (std::size_t p = 0; p < phones.size(); ++p) {
        if (oneStateEach) {
            phoneOf.push_back(p);
            senoneOf.push_back(-1);
        } else {
            for (const int senone : phones[p]) {
                phoneOf.push_back(p);
                senoneOf.push_back(senone);
            }
        }
    }
    const std::size_t n = phoneOf.size();
    const auto emit = [&](int frame, std::size_t s) -> std::int64_t {
        return senoneOf[s] < 0 ? BestState(frames, frame, phones[phoneOf[s]]) : frames.At(frame, senoneOf[s]);
    };
    // Viterbi over the word: stay in a state or move on to the next, nothing skipped.
    std::vector<std::int64_t> best(n, Unreached);
    std::vector<std::uint8_t> movedIn(std::size_t(length) * n, 0);
    best[0] = emit(first, 0);
    for (int t = first + 1; t <= last; ++t) {
        const std::size_t row = std::size_t(t - first) * n;
        for (std::size_t s = n; s-- > 0;) {
            const std::int64_t stay = best[s];
            const std::int64_t move = s > 0 ? best[s - 1] : Unreached;
            const std::int64_t from = std::max(stay, move);
            movedIn[row + s] = move > stay ? 1 : 0;
            best[s] = from <= Unreached ? Unreached : from + emit(t, s);
        }
    }
    if (best[n - 1] <= Unreached) return {};
    // Back from the last state on the last frame: where each state was entered.
    std::vector<int> enteredAt(n, first);
    std::size_t s = n - 1;
    for (int t = last; t > first && s > 0; --t) {
        if (movedIn[std::size_t(t - first) * n + s]) {
            enteredAt[s] = t;
            --s;
        }
    }
    std::vector<AlignedPhone> out(phones.size());
    for (std::size_t k = n; k-- > 0;) out[phoneOf[k]].firstFrame = enteredAt[k];
    for (std::size_t p = 0; p < out.size(); ++p) {
        out[p].lastFrame = p + 1 < out.size() ? out[p + 1].firstFrame - 1 : last;
        const int from = out[p].firstFrame;
        const int to = out[p].lastFrame;
        const std::int64_t own = BestPath(frames, phones[p], from, to);
        std::int64_t rival = own;
        for (const PhoneStates& competitor : competitors)
            if (!competitor.empty()) rival = std::max(rival, BestPath(frames, competitor, from, to));
        out[p].goodness = double(own - rival) * natsPerScoreUnit / double(to - from + 1);
    }
    return out;
}

float PhoneScoreOfGoodness(double goodness) {
    const double share = std::clamp((goodness - ZeroPhone) / (PerfectPhone - ZeroPhone), 0.0, 1.0);
    return float(std::round(share * 1000.0) / 10.0);
}

}  // namespace quillora::scorer
