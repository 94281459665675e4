#include "lesson/own_line_badge.hpp"

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_sentence_btn.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"

namespace quillora {

void OwnLineBadge::Update() {
    // The template has no row component: only its clones, the rows, do.
    const auto* row = Owner().GetComponent<LessonSentenceBtn>();
    bool own = false;
    if (row != nullptr && row->MyData != nullptr) {
        const LessonCtrl& ctrl = *row->MyUI->MyRoot->MyCtrl;
        // The same rule as the run's: the exact name, letter case included.
        own = ctrl.CtrlMode == PracticeMode::Conversation && row->MyData->name == ctrl.CharactorName;
    }
    if (Badge->Shown() != own) Badge->SetShown(own);
}

}  // namespace quillora
