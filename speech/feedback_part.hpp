#pragma once

#include <string>

#include "platform/core/geometry.hpp"

namespace quillora {

class Element;
class ResultFeedback;

// The builders of what a practice panel tells the learner, for every panel (the lesson's and the
// daily page's). What they build is driven through the panel's ResultFeedback: ShowScore,
// ShowNotice, ShowPending, HideNotices, Clear.

// The learner's messages of a practice panel (nothing heard, scoring failed, too short, no
// microphone, not saved), one element each, stacked on one place of `parent`: named
// `prefix` + "NoSpeechNotice" and so on.
void BuildNotices(ResultFeedback& feedback, Element& parent, const std::string& prefix, Vec2 anchor,
                  Vec2 size, Vec2 offset);

// What a score means (number, coloured words, advice) inside a panel's result step `result`, and
// the panel's messages over the top line of `panel`; the ResultFeedback is on `result`.
ResultFeedback& BuildResultFeedback(Element& result, Element& panel);

}  // namespace quillora
