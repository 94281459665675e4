#pragma once

// Where the lesson's sentences lie in its whole audio. The lesson service gives each sentence's
// timeCode_Normal as whole milliseconds from the start of the audio (`begin` inclusive, `end`
// exclusive): the demo service writes them so, and so do real lesson replies (a sentence of a
// few seconds spans a few thousand). A code that cannot be right leaves its sentence out: none
// at all, a negative or empty span, one reversed, one that overlaps another's, one that ends
// past the audio. The others are followed.

#include <cstdint>
#include <optional>
#include <vector>

#include "lesson/lesson_records.hpp"

namespace quillora {

struct SentenceSpan {
    int row = 0;  // the sentence's index in the lesson, which is its row's
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

class SentenceTimes {
public:
    // Codes are taken as ending in time when they end within this much past the audio's end:
    // the service's length and the decoder's differ by a frame or two.
    static constexpr std::int64_t EndSlackMs = 250;
    // A position this close before a sentence's begin counts as in it: seeking to a begin lands
    // a hair before it once the position has been through the sound's sample clock.
    static constexpr std::int64_t BeginSlackMs = 50;

    SentenceTimes() = default;
    // The followed spans of `sentences` in an audio `audioMs` long, in time order.
    static SentenceTimes Of(const std::vector<LessonSentences>& sentences, std::int64_t audioMs);
    // The same of their timeCode_Slow in the slow reading (slowAudio), held to the same rules.
    static SentenceTimes SlowOf(const std::vector<LessonSentences>& sentences, std::int64_t audioMs);

    const std::vector<SentenceSpan>& Spans() const { return spans_; }
    bool Empty() const { return spans_.empty(); }
    // The row whose span holds the position; none between sentences and for a row not followed.
    std::optional<int> RowAt(std::int64_t ms) const;
    // Where the sentence before / after the one playing begins (the one playing: the last that
    // began at the position or before it). Before the first sentence "previous" is the first's
    // begin; past the last there is no next.
    std::optional<std::int64_t> PreviousBegin(std::int64_t ms) const;
    std::optional<std::int64_t> NextBegin(std::int64_t ms) const;
    // The span of row `row`; none for a row not followed.
    std::optional<SentenceSpan> SpanOfRow(int row) const;

private:
    template <class Code>
    static SentenceTimes From(const std::vector<LessonSentences>& sentences, std::int64_t audioMs,
                              std::optional<Code> LessonSentences::*code);
    // The index in spans_ of the last span begun by `ms`, or -1.
    int Playing(std::int64_t ms) const;
    std::vector<SentenceSpan> spans_;
};

}  // namespace quillora
