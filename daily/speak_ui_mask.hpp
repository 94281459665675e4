#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// The daily screen's five tap-blocking covers, each shown or hidden on its own.
class SpeakUIMask : public ComponentOf<SpeakUIMask> {
public:
    static constexpr std::string_view ComponentName = "SpeakUIMask";

    Element* SentenseMask = nullptr;     // the sentence pages
    Element* SoundbtnMask = nullptr;     // the sentence audio button
    Element* RecordbtnMask = nullptr;    // the record button
    Element* CalendarMask = nullptr;     // the calendar, while the sentence list is open
    Element* CalendarAniMask = nullptr;  // while the sentence list moves

    // The two button masks are sized like the buttons they cover.
    void Start() override;

    void SentenseMaskOn() { Set(SentenseMask, true); }
    void SentenseMaskOff() { Set(SentenseMask, false); }
    void SoundbtnMaskOn() { Set(SoundbtnMask, true); }
    void SoundbtnMaskOff() { Set(SoundbtnMask, false); }
    void RecordbtnMaskOn() { Set(RecordbtnMask, true); }
    void RecordbtnMaskOff() { Set(RecordbtnMask, false); }
    void CalendarMaskOn() { Set(CalendarMask, true); }
    void CalendarMaskOff() { Set(CalendarMask, false); }
    void CalendarAniMaskOn() { Set(CalendarAniMask, true); }
    void CalendarAniMaskOff() { Set(CalendarAniMask, false); }

    void Remap(const CloneMap& map) override;

private:
    static void Set(Element* mask, bool shown);
};

}  // namespace quillora
