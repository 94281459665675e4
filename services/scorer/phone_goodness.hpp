#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "services/scorer/phone_model.hpp"

namespace quillora::scorer {

// Each frame's senone scores as the decoder kept them (costs, 0 for the frame's best senone,
// two bytes each): a view, valid while they are kept.
class SenoneFrames {
public:
    SenoneFrames() = default;
    // Frame f's cost of senone k is at data + f * frameBytes + costOffset + 2 * k.
    SenoneFrames(const char* data, int frames, std::size_t frameBytes, std::size_t costOffset, int senones)
        : data_(data), frames_(frames), frameBytes_(frameBytes), costOffset_(costOffset), senones_(senones) {}

    int Frames() const { return frames_; }
    int Senones() const { return senones_; }
    // The score of senone k on frame f: 0 or below (a little above where jittered).
    std::int32_t At(int frame, int senone) const {
        std::int16_t cost = 0;
        std::memcpy(&cost, data_ + std::size_t(frame) * frameBytes_ + costOffset_ + 2 * std::size_t(senone),
                    sizeof cost);
        if (jitterUnits_ == 0) return -std::int32_t(cost);
        // A hash of the seed, the frame and the senone picks the move.
        std::uint32_t h =
            jitterSeed_ * 2654435761u ^ (std::uint32_t(frame) * 2246822519u + std::uint32_t(senone));
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return -std::int32_t(cost) + std::int32_t(h % std::uint32_t(2 * jitterUnits_ + 1)) - jitterUnits_;
    }
    // The same scores, each moved by a whole number of units from -units to units in a fixed
    // pattern of the seed (as an inaudible change of the recording might move them).
    SenoneFrames Jittered(std::uint32_t seed, int units) const {
        SenoneFrames out = *this;
        out.jitterSeed_ = seed;
        out.jitterUnits_ = std::max(0, units);
        return out;
    }

private:
    const char* data_ = nullptr;
    int frames_ = 0;
    std::size_t frameBytes_ = 0;
    std::size_t costOffset_ = 0;
    int senones_ = 0;
    std::uint32_t jitterSeed_ = 0;
    std::int32_t jitterUnits_ = 0;
};

// A phone of a word to judge: its senones as the word was heard (the triphone in its context),
// and those of every phone that could have been said in its place, in the same context, each
// marked when it is a sound learners commonly say instead of this one (LearnersSayInstead).
struct PhoneToJudge {
    PhoneStates states;
    std::vector<PhoneStates> rivals;
    std::vector<char> common;  // one per rival
};

// A spoken word of the alignment: where it was put, and its phones.
struct WordToJudge {
    int firstFrame = 0;
    int lastFrame = 0;  // inclusive
    std::vector<PhoneToJudge> phones;
};

// Goodness of pronunciation of every phone of the aligned words, in nats per frame: 0 when, on
// the frames it was said in, no rival fits better; below 0 by how much better the best fitting
// rival fits there, frame by frame. A rival that is not a common substitute for the phone counts
// only by how far it fits more than 3 nats a frame better: at 8 kHz some other phone fits a frame
// or two of almost every correctly said phone a little better, while the sounds learners say
// instead are the ones to find. A phone's goodness is shared over 8 frames at least: a stop of
// four frames is too short a piece of evidence to be condemned on.
//
// The frames a phone was said in are not a hard cut: the words' phones, in order, with a pause
// (the `pause` senones: silence and noise) allowed before, between and after them, are aligned
// over the whole recording by the posterior of every path (each state of each phone holds a frame
// at least, left to right; the path scores scaled by a tenth so that nearly as likely boundaries
// share the frames), each word within `margin` frames of where the word alignment put it. A frame
// counts for a phone by how likely it belongs to it, so that a boundary an inaudible change of the
// recording moves by a frame moves a phone's goodness by a little, not all at once as with the
// best path alone. Every phone of the words gets -infinity when a word has no phones, a phone has
// no states or a word lies outside the frames. `natsPerScoreUnit` converts the senone scores.
std::vector<std::vector<double>> JudgePhones(const SenoneFrames& frames, std::span<const WordToJudge> words,
                                             const PhoneStates& pause, double natsPerScoreUnit,
                                             int margin = 30);

// Whether learners whose first language is Mandarin Chinese commonly say `said` in place of the
// dictionary phone `phone` (θ as s or f, ð as d or z, v as w or b, l and r, n and l, ŋ as n, ɪ as
// i, æ as ɛ, a final voiced consonant unvoiced, …).
bool LearnersSayInstead(std::string_view phone, std::string_view said);

// A phone's score from its goodness: 0..100, one decimal.
float PhoneScoreOfGoodness(double goodness);

}  // namespace quillora::scorer
