#pragma once

namespace quillora {

class Engine;
class Element;
class LessonCtrl;
class LessonUIMaskRoot;

// The practice panels of the lesson scene (single sentence; follow-read and role-play) and
// the learning-record uploader, built into the panel roots the lesson screen laid out.
void BuildLessonPracticePanels(Engine& engine, Element& root, LessonCtrl& ctrl, LessonUIMaskRoot& masks,
                               Element& singleRoot, Element& storyRoot);

}  // namespace quillora
