/*
 * Tapping shows the calendar first, then sends it the controller's current SelectDate, then
 * updates the list's text.
 */
#include "daily/call_canlendar_btn.hpp"

#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_list.hpp"
#include "platform/core/element.hpp"

namespace quillora {

void CallCanlendarBtn::clickAction() {
    CalendarUIObj->Show();
    CalendarScript.Emit(SentenceCtrl->SelectDate);
    SentenceListScript->SetShowText();
}

}  // namespace quillora
