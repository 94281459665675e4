#pragma once

namespace quillora {

class Engine;
class Element;
class FirstHelpCtrl;
class LessonRoot;
class SystemUI;

// The two main scenes: which one a shared part is built into.
enum class MainScene { Lesson, EveryDay };

// The guided tour over the whole screen, with steps that explain the scene it is built into.
// Built after everything else of the scene so that it lies on top.
FirstHelpCtrl& BuildHelpTour(Engine& engine, Element& root, MainScene scene);

// Everything the title bar's system menu brings into a main scene: the menu control in the
// title bar, the menu, the hint panels, the quit panel, the guided tour and the host bridge's
// probe. One call at the end of each main scene's builder.
void BuildSystemParts(Engine& engine, Element& root, SystemUI& systemUi, MainScene scene);

}  // namespace quillora
