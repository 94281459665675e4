/*
 * Turns the sentences' time codes into a sorted list of spans that do not overlap, and answers
 * position queries on it. Of and SlowOf differ just in the field they pass to From, which does the
 * filtering. RowAt, PreviousBegin and NextBegin all start from Playing's binary search, which
 * relies on that order.
 */
#include "lesson/sentence_times.hpp"

#include <algorithm>

namespace quillora {

SentenceTimes SentenceTimes::Of(const std::vector<LessonSentences>& sentences, std::int64_t audioMs) {
    return From(sentences, audioMs, &LessonSentences::timeCode_Normal);
}

SentenceTimes SentenceTimes::SlowOf(const std::vector<LessonSentences>& sentences, std::int64_t audioMs) {
    return From(sentences, audioMs, &LessonSentences::timeCode_Slow);
}

template <class Code>
SentenceTimes SentenceTimes::From(const std::vector<LessonSentences>& sentences, std::int64_t audioMs,
                                  std::optional<Code> LessonSentences::*field) {
    std::vector<SentenceSpan> spans;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const auto& code = sentences[i].*field;
        if (!code) continue;
        const std::int64_t begin = code->begin, end = code->end;
        // With audio of 10000 ms, an end of 10250 is still taken and 10251 is not.
        if (begin < 0 || end <= begin || end > audioMs + EndSlackMs) continue;
        spans.push_back({static_cast<int>(i), begin, end});
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SentenceSpan& a, const SentenceSpan& b) { return a.begin < b.begin; });
    // Two spans over the same moment cannot both be right, and nothing tells which one is:
    // neither is followed. Sorted by begin, a span overlaps those after it that begin before
    // it ends.
    std::vector<bool> overlapping(spans.size(), false);
    // For 0-1000, 900-2000 and 2000-3000, the first two are dropped and the third stays, since an
    // end is exclusive. Spans with the same begin always overlap, as none is empty.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        for (std::size_t j = i + 1; j < spans.size() && spans[j].begin < spans[i].end; ++j) {
            overlapping[i] = true;
            overlapping[j] = true;
        }
    }
    SentenceTimes times;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!overlapping[i]) times.spans_.push_back(spans[i]);
    }
    return times;
}

int SentenceTimes::Playing(std::int64_t ms) const {
    // For a span beginning at 5000, position 4960 is looked up as 5010 and so already counts as in
    // it.
    const auto after = std::upper_bound(spans_.begin(), spans_.end(), ms + BeginSlackMs,
                                        [](std::int64_t t, const SentenceSpan& s) { return t < s.begin; });
    return static_cast<int>(after - spans_.begin()) - 1;
}

std::optional<int> SentenceTimes::RowAt(std::int64_t ms) const {
    const int i = Playing(ms);
    // Playing also answers in the gap after a span, so the end is checked here, against the
    // position without slack.
    if (i < 0 || ms >= spans_[static_cast<std::size_t>(i)].end) return std::nullopt;
    return spans_[static_cast<std::size_t>(i)].row;
}

std::optional<std::int64_t> SentenceTimes::PreviousBegin(std::int64_t ms) const {
    if (spans_.empty()) return std::nullopt;
    const int i = Playing(ms);
    // Clamping covers both -1 (before the first span) and 0 (in the first), which go to the first
    // begin.
    return spans_[static_cast<std::size_t>(std::max(0, i - 1))].begin;
}

std::optional<std::int64_t> SentenceTimes::NextBegin(std::int64_t ms) const {
    // Before the first span Playing gives -1, so next is 0, the first span.
    const std::size_t next = static_cast<std::size_t>(Playing(ms) + 1);
    if (next >= spans_.size()) return std::nullopt;
    return spans_[next].begin;
}

std::optional<SentenceSpan> SentenceTimes::SpanOfRow(int row) const {
    // Dropped sentences and the sort by time make a span's index differ from its row, hence the
    // search.
    for (const SentenceSpan& s : spans_) {
        if (s.row == row) return s;
    }
    return std::nullopt;
}

}  // namespace quillora
