#include "calendar/calendar_part.hpp"

#include <string>

#include "calendar/calendar_ui.hpp"
#include "calendar/gen_calendar.hpp"
#include "platform/core/engine.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

constexpr float HeaderTop = 124;
// Under the month: the learner's streak, in a band that stays when there is none, so the grid
// does not move.
constexpr float StreakTop = HeaderTop + 112;
constexpr float StreakHeight = 40;
constexpr float WeekTop = StreakTop + StreakHeight + 2;
constexpr float GridTop = WeekTop + CalendarUI::HeadingHeight;
constexpr float GridHeight = 6 * CalendarUI::CellHeight;

Element& HeaderControl(Element& parent, std::string name, const char* picture, Vec2 anchor, Vec2 offset) {
    return ui::PictureButton(parent, std::move(name), picture, anchor,
                             {style::TouchTarget, style::TouchTarget}, offset);
}

void BuildDayButtons(Element& buttons, CalendarUI& calendar, float width) {
    const float gridWidth = width / 7;
    for (std::size_t k = 0; k < CalendarUI::ButtonCount; ++k) {
        Element& b = buttons.AddChild("CalendarDaysBtn" + std::to_string(k + 1));
        b.SetAnchors({0, 1}, {0, 1});
        b.SetPivot({0, 1});
        b.SetSizeDelta({gridWidth, CalendarUI::HeadingHeight});
        // Before the first month is drawn they wait in the middle of the grid.
        b.SetAnchoredPosition({width / 2 - gridWidth / 2, -GridHeight / 2});
        Element& mark = kit::Place(b, "MySelect", {0.5f, 0.5f}, {60, 60}, {0, 5});
        mark.AddImage("", style::CalendarSelectedDay).cornerRadius = 30;
        mark.Hide();
        Element& number = kit::Fill(b, "MyText");
        number.SetAnchoredPosition({0, 5});
        kit::Text(number, "", style::SmallFont, style::White, TextAlign::Center).bold = true;
        number.AddComponent<MyDateNum>();
        // A practised day: a dot under its number in the colour of the day's best score.
        Element& dot = kit::Place(b, "CalendarPractisedMark", {0.5f, 0}, {12, 12}, {0, 2});
        dot.AddImage("", style::White).cornerRadius = 6;
        dot.Hide();
        auto& day = b.AddComponent<MyDateBtn>();
        day.Calendar = calendar;
        // A day's button selects through its calendar, so the screen connects one signal.
        day.SentenceMgn.Connect(calendar, &CalendarUI::ChooseDay);
        b.OnTap(day, &MyDateBtn::myAction, "myAction");
    }
}

}  // namespace

CalendarPart BuildCalendar(Element& parent) {
    const float width = parent.TheEngine().LayoutWidth();

    Element& sheet = kit::Fill(parent, "CalendarUI");
    sheet.AddImage("", style::CalendarSheet);
    sheet.SetRaycastTarget(true);
    auto& calendar = sheet.AddComponent<CalendarUI>();
    sheet.AddComponent<GenCalendar>();
    calendar.CalendarMonthCht = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                 "七月", "八月", "九月", "十月", "十一月", "十二月"};

    // The month and year between the paging controls; the close control at the right.
    Element& header = kit::TopBand(sheet, "CalendarHeader", HeaderTop, 112);
    Element& month = kit::Place(header, "CalendarMonthObj", {0.5f, 1}, {300, 64}, {0, 0});
    kit::Text(month, "", 44, style::White, TextAlign::Center).bold = true;
    Element& year = kit::Place(header, "CalendarYearObj", {0.5f, 0}, {300, 44}, {0, 0});
    kit::Text(year, "", style::SmallFont, style::CalendarInkSoft, TextAlign::Center);
    calendar.CalendarMonthObj = month;
    calendar.CalendarYearObj = year;
    HeaderControl(header, "CalendarLastMonthBtn", style::picture::Back, {0.5f, 0.5f}, {-190, 0})
        .OnTap(calendar, &CalendarUI::CalendarLastMonth, "CalendarLastMonth");
    Element& next =
        HeaderControl(header, "CalendarNextMonthBtn", style::picture::Next, {0.5f, 0.5f}, {190, 0});
    next.OnTap(calendar, &CalendarUI::CalendarNextMonth, "CalendarNextMonth");
    calendar.CalendarNextMonthBtn = &next;
    // Back to today from any month, at the left end where the close control is at the right.
    Element& today =
        ui::TextButton(header, "CalendarTodayBtn", "今天",
                       {style::CalendarStreakFill, style::CalendarSelectedDay, style::PillCorner});
    today.SetAnchors({0, 0.5f}, {0, 0.5f});
    today.SetPivot({0, 0.5f});
    today.SetSizeDelta({104, style::TouchTarget});
    today.SetAnchoredPosition({16, 0});
    today.OnTap(calendar, &CalendarUI::ShowToday, "ShowToday");
    Element& close = HeaderControl(header, "closeUIBtn", "close", {1, 0.5f}, {-16, 0});
    close.OnTap(calendar, &CalendarUI::closeUI, "closeUI");
    close.BindKey(Key::Escape);

    Element& streak =
        kit::Place(sheet, "CalendarStreakText", {0.5f, 1}, {220, StreakHeight}, {0, -StreakTop});
    streak.AddImage("", style::CalendarStreakFill).cornerRadius = StreakHeight / 2;
    kit::Text(streak, "", style::CaptionFont, style::CalendarSelectedDay, TextAlign::Center).bold = true;
    streak.Hide();
    calendar.CalendarStreakText = streak;

    // The weekday headings, Sunday first.
    Element& week = kit::TopBand(sheet, "CalendarWeekHint", WeekTop, CalendarUI::HeadingHeight);
    week.AddGridLayout().columns = 7;
    for (const char* name : {"日", "一", "二", "三", "四", "五", "六"}) {
        Element& heading = week.AddChild("CalendarWeekDay");
        kit::Text(heading, name, style::SmallFont, style::CalendarInkSoft, TextAlign::Center);
    }
    calendar.CalendarWeekHint = week;

    // 42 empty cells laid out by the grid, and the 31 day buttons in the same frame above them.
    Element& cells = kit::TopBand(sheet, "CalendarDaysCountParent", GridTop, GridHeight);
    cells.AddGridLayout().columns = 7;
    for (std::size_t i = 0; i < CalendarUI::CellCount; ++i)
        cells.AddChild("CalendarDaysCount" + std::to_string(i));
    calendar.CalendarDaysCountParent = cells;
    Element& buttons = kit::TopBand(sheet, "CalendarDaysBtnParent", GridTop, GridHeight);
    BuildDayButtons(buttons, calendar, width);
    calendar.CalendarDaysBtnParent = buttons;
    // Days a month does not have glide off to the right, out of view.
    Element& out = buttons.AddChild("CalendarDaysOut");
    out.SetAnchors({0, 1}, {0, 1});
    out.SetPivot({0, 1});
    out.SetSizeDelta({0, 0});
    out.SetAnchoredPosition({width + 60, -GridHeight / 2});
    calendar.CalendarDaysOut = out;

    Element& note = kit::TopBand(sheet, "CalendarNote", GridTop + GridHeight + 8, 40);
    kit::Text(note, "點選日期看句子・淡色的還不能選・圓點：練習過", style::CaptionFont,
              style::CalendarInkSoft, TextAlign::Center);

    sheet.Hide();
    return {sheet, calendar};
}

}  // namespace quillora
