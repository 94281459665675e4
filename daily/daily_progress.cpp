/*
 * Links the daily screen with the store of kept takes. Scored takes go in through Record;
 * practised days and the streak come back out for the calendar, and a page's last score through
 * DailyLastScore. Showing a chosen sentence takes two steps: ShowWaitingDay selects its day and
 * sets page_, then Update waits for that day's data before it turns the slider. Both Update
 * methods poll, so a finished load or a new take is noticed without a callback.
 */
#include "daily/daily_progress.hpp"

#include <map>

#include "calendar/calendar_ui.hpp"
#include "daily/daily_screen.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/sentence_slider.hpp"
#include "platform/core/engine.hpp"
#include "progress/progress_keeper.hpp"
#include "progress/progress_ui.hpp"
#include "ui/kit.hpp"
#include "ui/score_level.hpp"

namespace quillora {

DailyProgress& BuildDailyProgress(Element& root, CalendarUI& calendar, const DailyCore& core,
                                  SentenceSlider& slider) {
    auto& progress = kit::Place(root, "DailyProgress", {0, 0}, {0, 0}).AddComponent<DailyProgress>();
    progress.Calendar = calendar;
    progress.Ctrl = core.ctrl;
    progress.Days = core.loader;
    progress.Slider = slider;
    return progress;
}

// The argument only decides which screen handles the choice; the day and number shown come from
// the waiting jump that ShowWaitingDay takes.
void DailyProgress::OpenFromProgress(SentenceKey sentence) {
    if (!sentence.Daily()) return TheEngine().LoadScene("LessonSpeak");
    ShowWaitingDay();
}

void DailyProgress::ShowWaitingDay() {
    std::optional<SentenceKey> jump = TakeProgressJump(TheEngine(), TakeKind::Daily);
    if (!jump) return;
    // The key packs the date as yyyymmdd: 20240315 splits into 2024, then 202403 % 100 = 3, then
    // 15.
    Ctrl->changeSelectDate(TripleOf(jump->day / 10000, jump->day / 100 % 100, jump->day % 100));
    page_ = std::move(jump);
}

void DailyProgress::Update() {
    // A sentence chosen on the lesson screen's progress screen: after the screen's own first
    // selection (today), so that this one is the last.
    if (!started_) {
        started_ = true;
        ShowWaitingDay();
    }
    // The day must match as well as the data being there, or the pages of the day shown before
    // could be searched for this number.
    if (!page_ || Days->nowDay != page_->day || !Days->nowData) return;
    for (std::size_t i = 0; i < Days->SentenceUIObj.size(); ++i) {
        const auto* page = Days->SentenceUIObj[i].GetComponent<EveryDaySentencesPage>();
        if (page != nullptr && page->MyData && page->MyData->No == page_->no)
            Slider->NowPage = static_cast<int>(i);
    }
    // Dropped even when no page matched, so a later update cannot turn the page again.
    page_.reset();
}

void DailyProgress::Record(const TakeRecord& take) { ProgressKeeper::Of(TheEngine()).Keep(take); }

void DailyProgress::ShowOnCalendar(DateTriple) {
    Engine& engine = TheEngine();
    ProgressKeeper& keeper = ProgressKeeper::Of(engine);
    const std::int32_t today = LocalTodayKey(engine);
    std::map<std::int32_t, float> best;
    // Every practised day up to today: a month of any year may be shown.
    for (const PractisedDay& d : keeper.Store().PractisedDays(0, today)) best.emplace(d.dayKey, d.bestScore);
    Calendar->SetPractisedDays(std::move(best));
    Calendar->SetStreak(keeper.Store().Streak(today));
}

void DailyLastScore::Update() {
    const std::optional<SpeakSentence>& sentence = Page->MyData;
    // A page without a sentence counts as day 0, which differs from the initial day_ of -1, so
    // even its first update gets past the comparison below and hides the mark.
    const std::int32_t day = sentence ? Days->nowDay : 0;
    const std::int32_t no = sentence ? sentence->No : 0;
    static const std::string none;
    // Compared in place: nothing is copied on a frame where nothing changed.
    const std::string& text = (sentence && sentence->TextEn) ? *sentence->TextEn : none;
    ProgressKeeper& keeper = ProgressKeeper::Of(TheEngine());
    if (day == day_ && no == no_ && text == text_ && keeper.Written() == written_ &&
        keeper.Clears() == clears_)
        return;
    day_ = day;
    no_ = no;
    text_ = text;
    written_ = keeper.Written();
    clears_ = keeper.Clears();
    std::vector<StoredTake> last;
    if (day != 0 && !text.empty()) {
        SentenceKey key;
        key.kind = TakeKind::Daily;
        key.day = day;
        key.no = no;
        key.text = text;
        last = keeper.Store().History(key, 1);
    }
    Mark->SetShown(!last.empty());
    if (last.empty()) return;
    if (Image* pill = Mark->GetImage()) pill->color = ScoreColor(last.front().score);
    if (Label* label = MarkText->GetLabel())
        label->text = "上次 " + ScoreNumberText(last.front().score) + " 分";
}

}  // namespace quillora
