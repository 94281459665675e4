#include "lesson/own_line_badge.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"

namespace quillora {

void OwnLineBadge::Update() {
    if (Badge == nullptr) return;
    const auto* row = Owner().GetComponent<LessonSentenceBtn>();
    const LessonCtrl* ctrl = (row != nullptr && row->MyUI != nullptr && row->MyUI->MyRoot != nullptr)
                                 ? row->MyUI->MyRoot->MyCtrl
                                 : nullptr;
    // The same rule as the run's: the exact name, letter case included.
    const bool own = ctrl != nullptr && ctrl->CtrlMode == PracticeMode::Conversation &&
                     row->MyData != nullptr && row->MyData->name == ctrl->CharactorName;
    if (Badge->Shown() != own) Badge->SetShown(own);
}

}  // namespace quillora
