/*
 * Builds the elements that show a take's score, words, advice and messages, and connects them to a
 * ResultFeedback component. BuildResultFeedback puts the component on `result`, hands it pointers
 * to the elements, and has BuildNotices add the messages on `panel`.
 */
#include "speech/feedback_part.hpp"

#include "platform/core/element.hpp"
#include "speech/result_feedback.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void BuildNotices(ResultFeedback& feedback, Element& parent, const std::string& prefix, Vec2 anchor,
                  Vec2 size, Vec2 offset) {
    // Relies on the PracticeNotice values running from 0 to PracticeNoticeCount - 1 without gaps.
    for (int i = 0; i < PracticeNoticeCount; ++i) {
        const auto kind = static_cast<PracticeNotice>(i);
        Element& notice = kit::Place(parent, prefix + NoticeElementName(kind), anchor, size, offset);
        // Half the height as radius gives fully round ends: 26 for a notice 52 high.
        notice.AddImage("", style::NoticeFill).cornerRadius = size.y / 2;
        kit::Text(notice, NoticeText(kind), style::CaptionFont, style::NoticeInk, TextAlign::Center).bold =
            true;
        // The notices share one place, so each starts hidden.
        notice.Hide();
        feedback.Notices.Add(notice);
    }
}

ResultFeedback& BuildResultFeedback(Element& result, Element& panel) {
    auto& feedback = result.AddComponent<ResultFeedback>();
    Element& number = kit::Place(result, "ResultScoreNumber", {0, 1}, {150, 96}, {142, -4});
    kit::Text(number, "", 60, style::Ink, TextAlign::Left).bold = true;
    Element& words = kit::Place(result, "ResultWords", {0.5f, 1}, {660, 84}, {0, -138});
    Element& advice = kit::Place(result, "ResultAdvice", {0.5f, 1}, {660, 44}, {0, -228});
    kit::Text(advice, "", style::SmallFont, style::Ink, TextAlign::Center);
    feedback.ScoreNumber = &number;
    feedback.Advice = &advice;
    feedback.WordsRoot = &words;
    BuildNotices(feedback, panel, "", {0.5f, 1}, {660, 52}, {0, -7});
    // Comes last, once the pointers and notices are in place.
    feedback.Clear();
    return feedback;
}

}  // namespace quillora
