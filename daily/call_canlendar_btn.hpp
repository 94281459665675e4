#pragma once

#include "calendar/dates.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class EveryDaySentenceCtrl;
class SentenceListRoot;

// The calendar button: opens the month calendar on the selected day, with that day's list.
class CallCanlendarBtn : public ComponentOf<CallCanlendarBtn> {
public:
    static constexpr std::string_view ComponentName = "CallCanlendarBtn";

    Ref<EveryDaySentenceCtrl> SentenceCtrl{this, "SentenceCtrl"};
    // Shows the month of the day it is given: the calendar's SetNowDay.
    Signal<DateTriple> CalendarScript{this, "CalendarScript", Wiring::Required};
    Ref<Element> CalendarUIObj{this, "CalendarUIObj"};
    Ref<SentenceListRoot> SentenceListScript{this, "SentenceListScript"};

    void clickAction();
};

}  // namespace quillora
