#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calendar/dates.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "progress/progress_store.hpp"

namespace quillora {

class CalendarUI;
class EveryDaySentenceCtrl;
class EveryDaySentencesPage;
class LoadEveryDaySentence;
class SentenceSlider;

// The sentence of the day's practice kept on the device: each take the record panel scored goes
// to the store, and the calendar, when it opens, is told the practised days (each with its best
// score) and the streak. A daily sentence the progress screen chose is shown: its day is
// selected and, once its sentences are there, its page turned to.
class DailyProgress : public ComponentOf<DailyProgress> {
public:
    static constexpr std::string_view ComponentName = "DailyProgress";

    Ref<CalendarUI> Calendar{this, "Calendar"};
    Ref<EveryDaySentenceCtrl> Ctrl{this, "Ctrl"};
    Ref<LoadEveryDaySentence> Days{this, "Days"};
    Ref<SentenceSlider> Slider{this, "Slider"};

    // A take of the record panel, scored and worth keeping.
    void Record(const TakeRecord& take);
    // The calendar opens (on the month of `day`): what was practised, from the store.
    void ShowOnCalendar(DateTriple day);
    // The progress screen chose a sentence: a daily one is shown here, a lesson's row on the
    // lesson screen, which is opened.
    void OpenFromProgress(SentenceKey sentence);
    void Update() override;

private:
    void ShowWaitingDay();
    // The sentence whose day was selected, until its page is turned to.
    std::optional<SentenceKey> page_;
    bool started_ = false;
};

// On a page: under its sentence, the last kept score of that day's sentence ("上次 85 分", in
// the score's colour), hidden for a sentence not practised yet. Read from the store when the
// page gets another sentence and after the store took a take or was cleared.
class DailyLastScore : public ComponentOf<DailyLastScore> {
public:
    static constexpr std::string_view ComponentName = "DailyLastScore";

    Ref<EveryDaySentencesPage> Page{this, "Page"};
    Ref<LoadEveryDaySentence> Days{this, "Days"};
    Ref<Element> Mark{this, "Mark"};          // the pill, shown with a score
    Ref<Element> MarkText{this, "MarkText"};  // its label

    void Update() override;

private:
    std::int32_t day_ = -1;
    std::int32_t no_ = -1;
    std::string text_;
    std::uint64_t written_ = 0;
    std::uint64_t clears_ = 0;
};

}  // namespace quillora
