#pragma once

// The builders of the speech practice's parts of the lesson screen. The scene builds them into
// the places the lesson's own parts laid out, and connects what they export.

namespace quillora {

class Element;
class LearningRecord;
class LessonCtrl;
class LessonProgress;
class LessonUI;
class LessonUIMaskRoot;
class RowHistoryCard;
class SingleRecordUI;
class StoryRecordUIRoot;

// The single-sentence panel and the follow-read / role-play panel, built into their (empty)
// roots, and the learning-record uploader on an element of its own under `root`.
//   single.TakeScored, story.TakeScored: a take scored and worth keeping, with its row's index.
//   story.SetStoryIcon / SetConversationIcon: a practice kind chosen (the run under way ends).
//   record: what the lesson controller's MyRecord names, for both panels.
struct LessonPracticePart {
    SingleRecordUI& single;
    StoryRecordUIRoot& story;
    LearningRecord& record;
};
LessonPracticePart BuildLessonPractice(Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                                       Element& singleRoot, Element& storyRoot);

// How many of the lesson's sentences have been practised: at the right end of the practice
// kind's title band, and as a score mark in the room at the right of the row template's text
// (`rowText`), so each row cloned from `rowTemplate` has one. The scene connects its
// ModuleLoaded (the rows take their marks from the device's store) and its Record (what the
// panels' TakeScored signals tell: the row is marked and the take kept).
LessonProgress& BuildLessonProgress(Element& root, Element& kindTitle, Element& rowTemplate, Element& rowText,
                                    LessonUI& ui);

// The history card a row's score mark opens, over everything built before it: built after the
// practice panels.
RowHistoryCard& BuildRowHistory(Element& root, LessonProgress& progress);

}  // namespace quillora
