#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lesson/sentence_times.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class AudioClip;
struct LessonDetail;

// The lesson's slow reading (slowAudio), where the module has one: at 0.75× a row plays its own
// span of it (its timeCode_Slow, whole milliseconds like the whole-lesson audio's codes), the
// lesson's voices reading slowly as the lesson service recorded them, rather than a stretched
// copy. It is downloaded the first time a row asks (most learners never slow the model), checked
// a slice a frame like the rows' audio, and kept as its MP3 bytes within the rows' clip budget;
// a span keeps no samples of its own. A row whose code cannot be right (missing, negative,
// reversed, overlapping another, past the reading's end) is stretched instead.
class LessonSlowReading : public ComponentOf<LessonSlowReading> {
public:
    static constexpr std::string_view ComponentName = "LessonSlowReading";
    // A whole lesson read slowly; longer than this is not one.
    static constexpr double MaxSeconds = 30 * 60;

    LessonSlowReading() = default;
    LessonSlowReading(const LessonSlowReading& other);

    // The lesson's module has arrived (the scene connects it).
    void LessonLoaded(const LessonDetail& module);
    // Row `row`'s span of the reading, downloaded first if need be. None when the module has no
    // reading, it cannot be had, or the row's code is not usable.
    Task<std::shared_ptr<AudioClip>> SpanOf(int row);
    // Starts the download without waiting for it.
    void Prepare();
    // Whether a row may find its span here: a reading named and not known to have failed.
    bool Offered() const { return !url_.empty() && state_ != State::Failed; }
    bool Loaded() const { return state_ == State::Ready; }

private:
    enum class State { None, Loading, Ready, Failed };
    Task<> Load();

    const std::vector<LessonSentences>* sentences_ = nullptr;
    std::string url_;
    State state_ = State::None;
    TaskId load_ = 0;
    std::shared_ptr<AudioClip> reading_;
    SentenceTimes times_;
    std::map<int, std::shared_ptr<AudioClip>> spans_;
};

}  // namespace quillora
