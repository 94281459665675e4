/*
 * Polls rather than listens: on each Update the caption is rebuilt from the loader's first
 * sentence and the dots are recoloured from the slider's page.
 */
#include "daily/day_indicators.hpp"

#include <optional>

#include "calendar/dates.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_slider.hpp"
#include "platform/core/element.hpp"

namespace quillora {

std::string DayCaption::CaptionFor(const std::string& date) {
    const std::optional<CalendarDay> day = DayOfDigits(date);
    if (!day) return {};
    // Sunday comes first to match WeekDayColumn: 20261224 gives column 4, 四.
    static constexpr const char* WeekDays[7] = {"日", "一", "二", "三", "四", "五", "六"};
    return std::to_string(day->year) + "年" + std::to_string(day->month) + "月" + std::to_string(day->day) +
           "日 星期" + WeekDays[WeekDayColumn(day->year, day->month, day->day)];
}

void DayCaption::Update() {
    Label* label = Owner().GetLabel();
    if (label == nullptr) return;
    // No day loaded, or a first sentence without a date, blanks the caption.
    const SpeakSentence* first = Sentences->Sentence(0);
    label->text = first != nullptr ? CaptionFor(first->Date.value_or("")) : std::string();
}

void PageDots::Update() {
    const int page = Slider->NowPage;
    for (std::size_t i = 0; i < Owner().ChildCount(); ++i) {
        // Index i counts children without an image too.
        if (Image* dot = Owner().Child(i).GetImage())
            dot->color = static_cast<int>(i) == page ? OnColor : OffColor;
    }
}

}  // namespace quillora
