/*
 * A tap shows the calendar element, then hands the calendar the selected day, then has the
 * sentence list set its text; a null pointer skips only the step that needs it.
 */
#include "daily/call_canlendar_btn.hpp"

#include "calendar/calendar_ui.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_list.hpp"
#include "platform/core/element.hpp"

namespace quillora {

void CallCanlendarBtn::Remap(const CloneMap& map) {
    SentenceCtrl = map(SentenceCtrl);
    CalendarScript = map(CalendarScript);
    CalendarUIObj = map(CalendarUIObj);
    SentenceListScript = map(SentenceListScript);
}

void CallCanlendarBtn::clickAction() {
    if (CalendarUIObj != nullptr) CalendarUIObj->Show();
    if (CalendarScript != nullptr && SentenceCtrl != nullptr)
        CalendarScript->SetNowDay(SentenceCtrl->SelectDate);
    if (SentenceListScript != nullptr) SentenceListScript->SetShowText();
}

}  // namespace quillora
