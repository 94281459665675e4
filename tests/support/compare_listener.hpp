#pragma once

// What a comparison (對照聽) lets the learner hear, frame by frame: the stretches of frames in
// which its sound plays one clip, or none.
#include <memory>
#include <vector>

#include "platform/audio/sound_source.hpp"
#include "playback/compare_btn.hpp"

namespace quillora::testing {

struct Heard {
    std::shared_ptr<AudioClip> clip;  // null: silence
    int frames = 0;
};

// Runs `step` once a frame until the comparison is idle (at most `maxFrames`), and gives what
// its sound played, stretch by stretch, from the first sound to the last (the wait for a model
// being made, and the frame in which the end is seen, are left out). `each` runs before every
// frame with its number.
template <class Step, class Each>
std::vector<Heard> Listen(CompareBtn& compare, Step step, Each each, int maxFrames = 600) {
    std::vector<Heard> heard;
    for (int frame = 0; frame < maxFrames && compare.Running(); ++frame) {
        each(frame);
        step();
        const auto& source = compare.Source();
        std::shared_ptr<AudioClip> now = source && source->IsPlaying() ? source->Clip() : nullptr;
        if (heard.empty() || heard.back().clip != now) heard.push_back({now, 0});
        ++heard.back().frames;
    }
    if (!heard.empty() && !heard.back().clip) heard.pop_back();
    if (!heard.empty() && !heard.front().clip) heard.erase(heard.begin());
    return heard;
}

template <class Step>
std::vector<Heard> Listen(CompareBtn& compare, Step step, int maxFrames = 600) {
    return Listen(
        compare, step, [](int) {}, maxFrames);
}

}  // namespace quillora::testing
