/*
 * Shows one month at a time by giving reused day buttons new dates and target cells, and reports
 * selected days through a signal. Opening, paging and ShowToday set the year and month, then
 * showNowCalendar deals out the dates and may select a day itself; each button glides, colours and
 * marks itself in its own Update. The day chosen on purpose and the day selected last are kept
 * apart, so that closeUI can undo a selection made by browsing. Selecting does not move the mark:
 * the buttons read the key given to ShowSelectedDay.
 */
#include "calendar/calendar_ui.hpp"

#include <cstdio>
#include <utility>

#include "platform/core/engine.hpp"
#include "ui/score_level.hpp"

namespace quillora {

// ---- CalendarUI

void CalendarUI::Create() {
    if (created_) return;
    created_ = true;
    Engine& engine = TheEngine();
    // The screen's width in layout units, shared among the seven weekdays. On a screen of 1000 by
    // 2000 pixels the width is half of LayoutHeight, so a column is a fourteenth of it.
    gridWidth = Engine::LayoutHeight / static_cast<float>(engine.ScreenHeight()) *
                static_cast<float>(engine.ScreenWidth()) / 7.0f;
    if (GridLayout* grid = CalendarDaysCountParent->GetGridLayout()) grid->cellSize = {gridWidth, CellHeight};
    if (GridLayout* grid = CalendarWeekHint->GetGridLayout()) grid->cellSize = {gridWidth, HeadingHeight};
    CalendarDaysCount.Clear();
    for (std::size_t i = 0; i < CellCount; ++i) {
        if (Element* cell = CalendarDaysCountParent->ChildOrNull(i)) CalendarDaysCount.Add(*cell);
    }
    CalendarDaysBtn.Clear();
    // Button k stands for day k + 1 in every month, so its number is written once: k = 0 gives
    // "01".
    for (std::size_t k = 0; k < ButtonCount; ++k) {
        Element* button = CalendarDaysBtnParent->ChildOrNull(k);
        if (button == nullptr) break;
        CalendarDaysBtn.Add(*button);
        if (Element* number = button->ChildOrNull(1)) {
            char text[16];
            std::snprintf(text, sizeof text, "%02d", static_cast<int>(k + 1));
            if (Label* label = number->GetLabel()) label->text = text;
        }
        button->SetSizeDelta({gridWidth, HeadingHeight});
    }
}

void CalendarUI::Start() {
    Create();
    const CalendarDay today = LocalToday(TheEngine());
    NowYear = today.year;
    NowMonth = today.month;
    NowDay = today.day;
    NowDate = TripleOf(NowYear, NowMonth, NowDay);
    NowDateInt = DateKey(today);
    TodayDate = NowDate;
    // The same day as MyDateBtn::FirstDay. This one bounds the months that select their 1st, the
    // other the days that can be tapped, so the two must change together.
    StartDate = TripleOf(2018, 5, 1);
}

std::int32_t CalendarUI::CaculateWeekDay(std::int32_t y, std::int32_t m, std::int32_t d) const {
    return WeekDayColumn(y, m, d);
}

void CalendarUI::SetNowDay(DateTriple SendNowDay) {
    Create();
    kept_ = SendNowDay;
    // Both keys start equal, but showNowCalendar may then select another day, which moves only the
    // last one. Opened on 7 March 2019 with today in a later month, the kept key stays 20190307
    // and the last becomes 20190301, so closeUI goes back to the 7th.
    keptKey_ = lastSelectedKey_ = DateKey(DayOf(SendNowDay));
    const CalendarDay day = DayOf(SendNowDay);
    NowYear = day.year;
    NowMonth = day.month;
    NowDay = day.day;
    NowDate = SendNowDay;
    NowDateInt = DateKey(day);
    showNowCalendar();
}

void CalendarUI::CalendarNextMonth() {
    Create();
    const CalendarDay today = DayOf(TodayDate);
    // Months are counted in one row, so the turn of the year needs no special case: December 2018
    // is 24228 and January 2019 is 24229.
    if (NowYear * 12 + NowMonth >= today.year * 12 + today.month) return;
    if (NowMonth >= 12) {
        NowMonth = 1;
        NowYear += 1;
    } else {
        NowMonth += 1;
    }
    showNowCalendar();
    SetLabels();
}

void CalendarUI::CalendarLastMonth() {
    Create();
    if (NowMonth <= 1) {
        NowMonth = 12;
        NowYear -= 1;
    } else {
        NowMonth -= 1;
    }
    showNowCalendar();
    SetLabels();
}

void CalendarUI::ShowToday() {
    Create();
    const CalendarDay today = DayOf(TodayDate);
    NowYear = today.year;
    NowMonth = today.month;
    NowDay = today.day;
    showNowCalendar();  // today's month selects today
    kept_ = TodayDate;
    keptKey_ = DateKey(today);
}

void CalendarUI::ChooseDay(DateTriple day) {
    kept_ = day;
    keptKey_ = DateKey(DayOf(day));
    Select(day);
}

void CalendarUI::Select(DateTriple day) {
    // Recorded before the signal goes out, so a receiver that calls back into the calendar finds
    // the new key.
    lastSelectedKey_ = DateKey(DayOf(day));
    SentenceMgn.Emit(day);
}

void CalendarUI::closeUI() {
    Owner().Hide();
    // A kept key of 0 means there is no day to go back to. Selecting the kept day makes the two
    // keys equal, so closing again emits nothing.
    if (keptKey_ != 0 && lastSelectedKey_ != keptKey_) Select(kept_);
}

void CalendarUI::SetPractisedDays(std::map<std::int32_t, float> bestByDay) {
    practised_ = std::move(bestByDay);
    ++practisedVersion_;
}

std::optional<float> CalendarUI::PractisedBest(std::int32_t dateKey) const {
    const auto it = practised_.find(dateKey);
    return it != practised_.end() ? std::optional<float>(it->second) : std::nullopt;
}

void CalendarUI::SetStreak(int days) {
    CalendarStreakText->SetShown(days >= 2);
    if (Label* label = CalendarStreakText->GetLabel())
        label->text = days >= 2 ? "連續 " + std::to_string(days) + " 天" : std::string();
}

void CalendarUI::SetLabels() {
    if (NowMonth >= 1 && NowMonth <= 12) {
        if (Label* label = CalendarMonthObj->GetLabel())
            label->text = CalendarMonthCht[static_cast<std::size_t>(NowMonth - 1)];
    }
    if (Label* label = CalendarYearObj->GetLabel()) label->text = std::to_string(NowYear);
}

void CalendarUI::showNowCalendar() {
    MonthFirstWeekDay = CaculateWeekDay(NowYear, NowMonth, 1);
    const std::int32_t length = MonthLength(NowYear, NowMonth);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(CellCount); ++i) {
        // The day of the month in cell i, counted from 0. March 2019 starts on a Friday, column 5:
        // cell 4 gives -1 and is skipped, cell 5 gives the 1st and cell 35 the 31st. Even a start
        // in column 6 ends at cell 36, so the 42 cells reach all 31 buttons.
        const std::int32_t d = i - MonthFirstWeekDay;
        if (d < 0 || d >= static_cast<std::int32_t>(ButtonCount)) continue;
        Element* button = CalendarDaysBtn.At(static_cast<std::size_t>(d));
        auto* day = button != nullptr ? button->GetComponent<MyDateBtn>() : nullptr;
        if (day == nullptr) continue;
        if (d < length) {
            day->MyDate = TripleOf(NowYear, NowMonth, d + 1);
            day->MyDateInt = DateKey(NowYear, NowMonth, d + 1);
            day->PositionObj = CalendarDaysCount.At(static_cast<std::size_t>(i));
            if (day->TodayDateInt == 0) day->TodayDateInt = NowDateInt;
        } else {
            // A day this month does not have: the button leaves the grid with its old day.
            day->PositionObj = &*CalendarDaysOut;
        }
    }
    SetLabels();

    const CalendarDay today = DayOf(TodayDate);
    const CalendarDay first = DayOf(StartDate);
    auto monthIndex = [](std::int32_t year, std::int32_t month) {
        return static_cast<std::int64_t>(year) * 12 + (month - 1);
    };
    const std::int64_t shown = monthIndex(NowYear, NowMonth);
    if (CalendarNextMonthBtn) CalendarNextMonthBtn->SetShown(shown < monthIndex(today.year, today.month));
    // These selections leave the kept day alone. With StartDate in May 2018 (index 24220), April
    // 2018 (24219) selects nothing and the earlier selection stays.
    if (today.year == NowYear && today.month == NowMonth) {
        Select(TodayDate);
    } else if (shown < monthIndex(today.year, today.month) && shown >= monthIndex(first.year, first.month)) {
        Select(TripleOf(NowYear, NowMonth, 1));
    }
}

// ---- MyDateBtn

void MyDateBtn::Start() {
    StartDateInt = FirstDay;
    moveSpeed = static_cast<float>(TheEngine().RandomRange(10, 30));
    MyText = Owner().ChildOrNull(1);
    MySelect = Owner().ChildOrNull(0);
    MyPractised = Owner().ChildOrNull(2);
}

// Looked at again only when the button's day or the practised days change.
void MyDateBtn::ShowPractised() {
    if (MyPractised == nullptr) return;
    // MyDateInt and both versions start at 0, so practisedShownFor_ starts at -1 to force the
    // first look.
    if (MyDateInt == practisedShownFor_ && Calendar->PractisedVersion() == practisedVersion_) return;
    practisedShownFor_ = MyDateInt;
    practisedVersion_ = Calendar->PractisedVersion();
    const std::optional<float> best = Calendar->PractisedBest(MyDateInt);
    MyPractised->SetShown(best.has_value());
    if (Image* dot = MyPractised->GetImage(); dot != nullptr && best) dot->color = ScoreColor(*best);
}

void MyDateBtn::Update() {
    if (PositionObj != nullptr) {
        const float t = moveSpeed * TheEngine().Clock().FrameTime();
        Owner().SetAnchoredPosition(
            SlideStep(Owner().AnchoredPosition(), PositionObj->AnchoredPosition(), t));
        // The colour is written only when the day changes, which is why lastMyDateInt is updated
        // at the end of Update, after this comparison.
        if (MyDateInt != lastMyDateInt && MyText != nullptr) {
            if (Label* label = MyText->GetLabel()) label->color = Selectable() ? InColor : OutColor;
        }
    }
    if (MySelect != nullptr) {
        const bool selected = MyDateInt == Calendar->SelectedDay();
        if (selected && !MySelect->Shown()) MySelect->Show();
        if (!selected && MySelect->Shown()) MySelect->Hide();
    }
    ShowPractised();
    lastMyDateInt = MyDateInt;
}

void MyDateBtn::myAction() {
    Log& log = TheEngine().Log();
    // Both ends of the range can be chosen: 20180501 passes, while 20180430 is logged and sends no
    // signal.
    if (!Selectable()) {
        log.Write("calendar", TripleText(MyDate));
        log.WriteShown("calendar: out of range", "outDate");
        return;
    }
    SentenceMgn.Emit(MyDate);
    log.Write("calendar", TripleText(MyDate));
}

}  // namespace quillora
