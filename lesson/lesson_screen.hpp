#pragma once

// The builders of the lesson's own parts of the lesson screen. The scene calls them in this
// order, with the parts of other features (the title bar, the media cards, the practice panels)
// in between, and connects what they export.

#include "lesson/lesson_ctrl.hpp"

namespace quillora {

class Engine;
class Element;
class LessonRoot;
class LessonUI;
class LessonUIMaskRoot;
class LessonSlowReading;
class LessonTranslationToggle;

// Where the parts lie, top down, in the layout units of a screen 1280 high.
namespace lesson_screen {
inline constexpr float TitleBarHeight = 112;  // the system title bar
// The 中 toggle at the bar's right end, and what lies left of it (the model speed) keeps clear.
inline constexpr float TranslationToggleWidth = 96;
inline constexpr float KindTitleHeight = 76;  // the practice kind's title under it
inline constexpr float ListTop = TitleBarHeight + KindTitleHeight + 8;
inline constexpr float ListHeight = LessonCtrl::VisibleHeight;
inline constexpr float BottomPanelHeight = 1280 - ListTop - ListHeight - 16;
// Where the band under the title bar is free of the three openers at its left.
inline constexpr float IntroLeft = 12 + 3 * 84;
// The count of practised sentences at the right end of the practice kind's title.
inline constexpr float KindCountWidth = 190;
inline constexpr float KindCountRight = 24;
}  // namespace lesson_screen

// The loader, the flow controller and the screen builder, each on its own element, bound to
// each other. The scene connects the controller's MySys (the title) and the loader's
// ModuleLoaded.
struct LessonCore {
    LessonRoot& root;
    LessonCtrl& ctrl;
    LessonUI& ui;
};
LessonCore BuildLessonCore(Element& root);

// At the right end of the title bar the 中 toggle of the rows' translations (the scene tells it
// when the lesson has arrived); under the title bar: the hint and the practice kind's title,
// the sentence list with its row template, what the list says while the lesson loads or when
// it could not, the bottom area (the practice panels' roots under option menu A, and the cover
// over the choices while the lesson loads) and the practice masks.
struct LessonScreenPart {
    Element& kindTitle;    // the practice kind's title band; its right end is free
    Element& rowTemplate;  // the row template, cloned once per sentence
    Element& rowText;      // the template's sentence label; the room at its right is free
    Element& singleRoot;   // the single-sentence panel's root, empty
    Element& storyRoot;    // the follow-read and role-play panel's root, empty
    LessonUIMaskRoot& masks;
    LessonTranslationToggle& translations;
    // The slow reading the rows play at 0.75× (the scene connects the module to it).
    LessonSlowReading& slowReading;
    // Offered where a failed load cannot be helped by trying again: the scene binds its tap to
    // the sentence of the day.
    Element& everyDayInstead;
};
LessonScreenPart BuildLessonScreen(Engine& engine, Element& root, const LessonCore& lesson);

// Option menu B, the character menu, over everything built before it.
void BuildCharacterMenu(Engine& engine, Element& root, const LessonCore& lesson);

}  // namespace quillora
