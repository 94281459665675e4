#pragma once

#include "platform/core/component.hpp"
#include "platform/core/element.hpp"

namespace quillora {

// The daily screen's five tap-blocking covers, each shown or hidden on its own.
class SpeakUIMask : public ComponentOf<SpeakUIMask> {
public:
    static constexpr std::string_view ComponentName = "SpeakUIMask";

    Ref<Element> SentenseMask{this, "SentenseMask"};        // the sentence pages
    Ref<Element> SoundbtnMask{this, "SoundbtnMask"};        // the sentence audio button
    Ref<Element> RecordbtnMask{this, "RecordbtnMask"};      // the record button
    Ref<Element> CalendarMask{this, "CalendarMask"};        // the calendar, while the sentence list is open
    Ref<Element> CalendarAniMask{this, "CalendarAniMask"};  // while the sentence list moves

    // The two button masks are sized like the buttons they cover.
    void Start() override;

    void SentenseMaskOn() { SentenseMask->Show(); }
    void SentenseMaskOff() { SentenseMask->Hide(); }
    void SoundbtnMaskOn() { SoundbtnMask->Show(); }
    void SoundbtnMaskOff() { SoundbtnMask->Hide(); }
    void RecordbtnMaskOn() { RecordbtnMask->Show(); }
    void RecordbtnMaskOff() { RecordbtnMask->Hide(); }
    void CalendarMaskOn() { CalendarMask->Show(); }
    void CalendarMaskOff() { CalendarMask->Hide(); }
    void CalendarAniMaskOn() { CalendarAniMask->Show(); }
    void CalendarAniMaskOff() { CalendarAniMask->Hide(); }
};

}  // namespace quillora
