#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quillora::scorer {

// Each frame's scores of the model's context-independent senones, in units of acoustic score
// (0 or below, 0 the frame's best senone): senone k of frame f at f * senones + k.
struct SenoneFrames {
    int senones = 0;
    std::vector<std::int32_t> scores;

    int Frames() const { return senones > 0 ? int(scores.size() / std::size_t(senones)) : 0; }
    std::int32_t At(int frame, int senone) const {
        return scores[std::size_t(frame) * std::size_t(senones) + std::size_t(senone)];
    }
};

// A context-independent phone of the model: its senones, one per state, in order.
using PhoneStates = std::vector<int>;

// One phone of a word as aligned and judged.
struct AlignedPhone {
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive
    // How much worse the phone's own states fit its frames than the best fitting of the
    // competitors over the same frames, in nats per frame: 0 when it fits best, below 0 else.
    double goodness = 0.0;
};

// Aligns the phones of one spoken word over frames [first, last] (each state of each phone
// holds at least one frame, left to right, no cost for staying or moving on: what the frames
// fit decides) and judges each phone against `competitors` over the frames it was given: the
// goodness of pronunciation of a phone, its own best path over those frames against the best
// path of any competitor (the phones of the model that a learner could say in its place).
// A word with fewer frames than its phones' states is aligned with one state per phone; one
// with fewer frames than phones, frames outside `frames` or a phone without states gives nothing.
std::vector<AlignedPhone> AlignPhones(const SenoneFrames& frames, std::span<const PhoneStates> phones,
                                      std::span<const PhoneStates> competitors, int first, int last,
                                      double natsPerScoreUnit);

// A phone's score from its goodness: 0..100, one decimal.
float PhoneScoreOfGoodness(double goodness);

}  // namespace quillora::scorer
