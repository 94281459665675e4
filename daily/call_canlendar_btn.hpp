#pragma once

#include "platform/core/component.hpp"

namespace quillora {

class CalendarUI;
class EveryDaySentenceCtrl;
class SentenceListRoot;

// The calendar button: opens the month calendar on the selected day, with that day's list.
class CallCanlendarBtn : public ComponentOf<CallCanlendarBtn> {
public:
    static constexpr std::string_view ComponentName = "CallCanlendarBtn";

    EveryDaySentenceCtrl* SentenceCtrl = nullptr;
    CalendarUI* CalendarScript = nullptr;
    Element* CalendarUIObj = nullptr;
    SentenceListRoot* SentenceListScript = nullptr;

    void clickAction();

    void Remap(const CloneMap& map) override;
};

}  // namespace quillora
