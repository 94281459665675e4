/*
 * Small parts of the lesson's menus: a speaker button that hands its key to the lesson controller,
 * an element width set once at start, and three masks that are switched independently.
 */
#include "lesson/option_widgets.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void theCharactorBtn::Start() {
    // The shown name is for display alone; SetName passes the key even when the label shows
    // something else.
    if (Label* l = MyNameObj->GetLabel()) l->text = MyShownName.empty() ? MyName : MyShownName;
}

void theCharactorBtn::SetName() { MyCtrl->SetCharactor(MyName); }

void AutoOptionWidth::Start() { TargetObj->SetWidth(TheEngine().LayoutWidth() - ScreenRatio); }

void LessonUIMaskRoot::SentenseMaskOn() { SentenseMask->SetShown(true); }
void LessonUIMaskRoot::SentenseMaskOff() { SentenseMask->SetShown(false); }
void LessonUIMaskRoot::SoundbtnMaskOn() { SoundbtnMask->SetShown(true); }
void LessonUIMaskRoot::SoundbtnMaskOff() { SoundbtnMask->SetShown(false); }
void LessonUIMaskRoot::RecordbtnMaskOn() { RecordbtnMask->SetShown(true); }
void LessonUIMaskRoot::RecordbtnMaskOff() { RecordbtnMask->SetShown(false); }

}  // namespace quillora
