#pragma once

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonCtrl;
class LessonUI;

// The sentence list's keys, bound anew after every frame's work: ↓ and ↑ go to the row after
// and before the current one, Space and Enter to the current row; before any row is current
// all four go to the first row. A key taps its row as a finger would (the row plays and becomes
// current), so the list's mask blocks the keys as it blocks taps.
class SentenceRowKeys : public ComponentOf<SentenceRowKeys> {
public:
    static constexpr std::string_view ComponentName = "SentenceRowKeys";

    Ref<LessonCtrl> Ctrl{this, "Ctrl"};
    Ref<LessonUI> UI{this, "UI"};

    void LateUpdate() override;
};

}  // namespace quillora
