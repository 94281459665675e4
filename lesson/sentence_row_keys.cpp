/*
 * Moves the list's key bindings along with the current sentence, by finding its row anew in each
 * LateUpdate and rebinding the four keys on every row.
 */
#include "lesson/sentence_row_keys.hpp"

#include <algorithm>

#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/element.hpp"

namespace quillora {

void SentenceRowKeys::LateUpdate() {
    const auto& rows = UI->LessonSentenceList;
    const auto at = std::find(rows.begin(), rows.end(), Ctrl->nowSentenceObj.get());
    const long current = at == rows.end() ? -1 : static_cast<long>(at - rows.begin());
    // With row 4 current, Down goes to 5 and Up to 3. At either end the target falls outside the
    // list, so no row takes that key.
    const long next = current < 0 ? 0 : current + 1;
    const long previous = current < 0 ? 0 : current - 1;
    const long replay = current < 0 ? 0 : current;
    for (long i = 0; i < static_cast<long>(rows.size()); ++i) {
        Element& row = rows[static_cast<std::size_t>(i)];
        row.BindKey(Key::Down, i == next);
        row.BindKey(Key::Up, i == previous);
        row.BindKey(Key::Space, i == replay);
        row.BindKey(Key::Enter, i == replay);
    }
}

}  // namespace quillora
