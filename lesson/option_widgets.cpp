/*
 * Small option widgets: a button that shows a speaker's name and hands it to the flow controller,
 * a width fitter and tap masks.
 */
#include "lesson/option_widgets.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "platform/core/engine.hpp"

namespace quillora {

void theCharactorBtn::Start() {
    if (MyNameObj == nullptr) return;
    if (Label* l = MyNameObj->GetLabel()) l->text = MyName;
}

void theCharactorBtn::SetName() {
    if (MyCtrl != nullptr) MyCtrl->SetCharactor(MyName);
}

void theCharactorBtn::Remap(const CloneMap& map) {
    MyNameObj = map(MyNameObj);
    MyCtrl = map(MyCtrl);
}

// ScreenRatio is subtracted as a margin: a layout width of 1280 and a ScreenRatio of 80 give 1200.
// Computed once, at start.
void AutoOptionWidth::Start() {
    if (TargetObj != nullptr) TargetObj->SetWidth(TheEngine().LayoutWidth() - ScreenRatio);
}

void LessonUIMaskRoot::Remap(const CloneMap& map) {
    SentenseMask = map(SentenseMask);
    SoundbtnMask = map(SoundbtnMask);
    RecordbtnMask = map(RecordbtnMask);
}

void LessonUIMaskRoot::Set(Element* mask, bool shown) {
    if (mask != nullptr) mask->SetShown(shown);
}

}  // namespace quillora
