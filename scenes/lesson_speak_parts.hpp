#pragma once

namespace quillora {

class Engine;
class Element;
class LessonCtrl;
class LessonUIMaskRoot;
class ResultFeedback;

// The practice panels of the lesson scene (single sentence; follow-read and role-play) and
// the learning-record uploader, built into the panel roots the lesson screen laid out.
void BuildLessonPracticePanels(Engine& engine, Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                               Element& singleRoot, Element& storyRoot);

// What a score means (number, coloured words, advice) inside a panel's result step `result`,
// and the panel's messages over the top line of `panel`. Every practice panel uses it.
void BuildResultFeedback(ResultFeedback& feedback, Element& result, Element& panel);

}  // namespace quillora
