/*
 * Builds the daily scene's calendar page: a month header, weekday headings, a grid with its day
 * buttons, and a list of sentences in a panel that starts shut. BuildDailyCalendar makes the
 * elements from back to front and hands their addresses to the components that drive them,
 * CalendarUI, SentenceListRoot and SpeakUIMask. Month names apart, texts that depend on the date
 * start empty. The page ends up hidden, and the scene's calendar button is given what it needs to
 * reach it.
 */
#include <string>

#include "calendar/calendar_ui.hpp"
#include "calendar/gen_calendar.hpp"
#include "daily/call_canlendar_btn.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_list.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "scenes/daily_scene_parts.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// The calendar is a night-blue sheet: white day numbers, muted ones for days out of reach.
constexpr Color Night{52, 40, 94, 255};
constexpr Color NightSoft{200, 190, 235, 255};
constexpr Color SelectedDay{255, 201, 64, 255};
constexpr float HeaderTop = 124;
constexpr float WeekTop = 244;
constexpr float GridTop = WeekTop + CalendarUI::HeadingHeight;
// Six rows, because a month of 31 days that starts on a Saturday fills 6 + 31 = 37 cells, more
// than five rows of seven hold.
constexpr float GridHeight = 6 * CalendarUI::CellHeight;

Element& IconButton(Element& parent, std::string name, const char* picture, Vec2 anchor, Vec2 offset) {
    Element& b =
        kit::Place(parent, std::move(name), anchor, {style::TouchTarget, style::TouchTarget}, offset);
    b.AddImage(picture, style::White);
    return b;
}

// A band of the calendar `top` units below the screen's top, as wide as the screen.
Element& Band(Element& parent, std::string name, float top, float height) {
    return kit::TopBand(parent, std::move(name), top, height);
}

// Makes the day buttons without dates or final places; each gets a hidden selection mark, an empty
// number and a MyDateBtn that knows the controller.
void BuildDayButtons(Element& buttons, EveryDaySentenceCtrl& ctrl, float width) {
    const float gridWidth = width / 7;
    for (std::size_t k = 0; k < CalendarUI::ButtonCount; ++k) {
        Element& b = buttons.AddChild("CalendarDaysBtn" + std::to_string(k + 1));
        // Anchor and pivot are both the top left corner, so x counts to the right from the frame's
        // left edge and y is negative going down. CalendarDaysOut uses the same setting, which
        // makes its position usable for a button as it stands.
        b.SetAnchors({0, 1}, {0, 1});
        b.SetPivot({0, 1});
        b.SetSizeDelta({gridWidth, CalendarUI::HeadingHeight});
        // Before the first month is drawn they wait in the middle of the grid.
        b.SetAnchoredPosition({width / 2 - gridWidth / 2, -GridHeight / 2});
        // Added before the number so that the digits are drawn over it. A radius of 30 on a 60 by
        // 60 square makes a full circle.
        Element& mark = kit::Place(b, "MySelect", {0.5f, 0.5f}, {60, 60}, {0, 5});
        mark.AddImage("", SelectedDay).cornerRadius = 30;
        mark.Hide();
        Element& number = kit::Fill(b, "MyText");
        number.SetAnchoredPosition({0, 5});
        kit::Text(number, "", style::SmallFont, style::White, TextAlign::Center).bold = true;
        number.AddComponent<MyDateNum>();
        auto& day = b.AddComponent<MyDateBtn>();
        day.SentenceMgn = &ctrl;
        b.OnTap(day, &MyDateBtn::myAction, "myAction");
    }
}

// Builds the panel with its heading and a scrolling window of rows, then wires SentenceListRoot.
// It needs scene.masks and scene.loader to be set, and leaves the list in
// scene.loader->CanlendarList for the caller to read.
void BuildSentenceList(Element& calendarObj, DailyScene& scene, float width) {
    SpeakUIMask& masks = *scene.masks;
    Element& panel = calendarObj.AddChild("SentenceListBG");
    panel.SetAnchors({0, 1}, {1, 1});
    panel.SetPivot({0.5f, 1});
    panel.SetSizeDelta(SentenceListRoot::ShutSize);
    panel.SetAnchoredPosition(SentenceListRoot::ShutPos);
    panel.AddImage("", style::Surface).cornerRadius = 36;
    panel.SetRaycastTarget(true);
    // Square lower corners: the panel stands on the screen's bottom edge.
    kit::BottomBand(panel, "SentenceListFoot", 0, 48).AddImage("", style::Surface);

    Element& heading = kit::TopBand(panel, "SentenceListHeading", 0, 96);
    // The width leaves room for the control on the right: on a screen 720 wide the title runs from
    // 36 to 596 and the button from 600 to 696.
    Element& title = kit::Place(heading, "SentenceListTitle", {0, 0.5f}, {width - 160, 56}, {36, 0});
    kit::Text(title, "這一天的五個句子", style::BodyFont, style::Ink).bold = true;
    Element& button = kit::Place(heading, "SentenceListCtrlbtn", {1, 0.5f}, {96, 96}, {-24, 0});
    button.AddImage("up", style::BrandDeep);

    Element& window = kit::Fill(panel, "SentenceListWindow");
    window.SetAnchors({0, 0}, {1, 1});
    window.SetPivot({0.5f, 1});
    // The window is stretched over the panel, then made 96 shorter and moved down by 96, which
    // leaves the heading free. Both numbers have to follow the heading's height.
    window.SetSizeDelta({0, -96});
    window.SetAnchoredPosition({0, -96});
    // Rows scrolled upwards would otherwise be drawn over the heading.
    window.SetClipsChildren(true);
    window.SetRaycastTarget(true);
    // Height 0 is a start value; how tall the rows get depends on how their sentences wrap.
    Element& list = kit::TopBand(window, "CanlendarList", 0, 0);
    VerticalStack& stack = list.AddVerticalStack();
    stack.paddingBottom = 24;
    auto& scroll = window.AddComponent<ScrollView>();
    scroll.Content = &list;
    auto& listRoot = list.AddComponent<SentenceListRoot>();
    // Child 0 is a gap; the rows are children 1, 3, 5, 7 and 9, with a divider between two rows.
    Element& gap = list.AddChild("SentenceListGap");
    gap.SetSizeDelta({0, 4});
    for (std::size_t i = 0; i < SentenceListRoot::RowCount; ++i) {
        // No divider before the first row, so row i is child 2i + 1: i = 0 gives 1 and i = 4 gives
        // 9. One more element in this list would shift those places.
        if (i > 0) {
            Element& divider = list.AddChild("SentenceListLine");
            divider.SetSizeDelta({0, 2});
            divider.AddImage("", style::Divider);
        }
        Element& row = list.AddChild("SentenceListRow" + std::to_string(i + 1));
        VerticalStack& rowStack = row.AddVerticalStack();
        rowStack.paddingTop = 18;
        rowStack.paddingBottom = 18;
        // Room for the number, which starts 60 left of the text and is 44 wide: it covers 32 to 76
        // of the row, 16 short of the text at 92.
        rowStack.paddingLeft = 92;
        rowStack.paddingRight = 36;
        Element& text = row.AddChild("SentenceListText");
        Label& label = text.AddLabel("", style::SmallFont, style::Ink);
        label.autoHeight = true;
        // The row's number sits in the left margin, beside the text it belongs to.
        Element& number = kit::Place(text, "SentenceListNumber", {0, 1}, {44, 40}, {-60, 0});
        kit::Text(number, std::to_string(i + 1), style::SmallFont, style::BrandDeep, TextAlign::Center).bold =
            true;
    }
    listRoot.SentenceMgn = scene.loader;
    listRoot.SentenceListBG = &panel;
    listRoot.UpIcon = "up";
    listRoot.DownIcon = "down";
    listRoot.Ctrlbtn = &button;
    listRoot.CallMask = &masks;
    button.OnTap(listRoot, &SentenceListRoot::ListCtrl, "ListCtrl");
    // One tap reaches two components: ListCtrl works the list, and the second handler tells the
    // masks about the same tap.
    button.AlsoOnTap(masks, &SpeakUIMask::CalendarAniMaskOn, "CalendarAniMaskOn");
    scene.loader->CanlendarList = &list;
}

}  // namespace

// scene.masks, scene.ctrl, scene.loader and scene.calendarButton must be set before the call, as
// they are used without a test.
void BuildDailyCalendar(Engine& engine, Element& root, DailyScene& scene) {
    const float width = engine.LayoutWidth();
    SpeakUIMask& masks = *scene.masks;

    Element& calendarObj = kit::Fill(root, "CalendarUI");
    calendarObj.AddImage("", Night);
    // Taps on empty parts of the sheet stop here and do not reach the scene beneath.
    calendarObj.SetRaycastTarget(true);
    auto& calendar = calendarObj.AddComponent<CalendarUI>();
    calendarObj.AddComponent<GenCalendar>();
    calendar.SentenceMgn = scene.ctrl;
    // In calendar order, so January is at index 0.
    calendar.CalendarMonthCht = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                 "七月", "八月", "九月", "十月", "十一月", "十二月"};

    // The month and year between the paging controls; the close control at the right.
    Element& header = Band(calendarObj, "CalendarHeader", HeaderTop, 112);
    // Month (64) at the top and year (44) at the bottom share the band's 112 units, with 4 between
    // them.
    Element& month = kit::Place(header, "CalendarMonthObj", {0.5f, 1}, {300, 64}, {0, 0});
    kit::Text(month, "", 44, style::White, TextAlign::Center).bold = true;
    Element& year = kit::Place(header, "CalendarYearObj", {0.5f, 0}, {300, 44}, {0, 0});
    kit::Text(year, "", style::SmallFont, NightSoft, TextAlign::Center);
    calendar.CalendarMonthObj = &month;
    calendar.CalendarYearObj = &year;
    IconButton(header, "CalendarLastMonthBtn", "back", {0.5f, 0.5f}, {-190, 0})
        .OnTap(calendar, &CalendarUI::CalendarLastMonth, "CalendarLastMonth");
    IconButton(header, "CalendarNextMonthBtn", "next", {0.5f, 0.5f}, {190, 0})
        .OnTap(calendar, &CalendarUI::CalendarNextMonth, "CalendarNextMonth");
    Element& close = IconButton(header, "closeUIBtn", "close", {1, 0.5f}, {-16, 0});
    close.OnTap(calendar, &CalendarUI::closeUI, "closeUI");
    // Escape works the close button, so key and tap take the same way out through closeUI.
    close.BindKey(Key::Escape);

    // The weekday headings, Sunday first.
    Element& week = Band(calendarObj, "CalendarWeekHint", WeekTop, CalendarUI::HeadingHeight);
    // Must match the column count of the cells below, or the headings no longer stand over their
    // days.
    week.AddGridLayout().columns = 7;
    for (const char* name : {"日", "一", "二", "三", "四", "五", "六"}) {
        Element& heading = week.AddChild("CalendarWeekDay");
        kit::Text(heading, name, style::SmallFont, NightSoft, TextAlign::Center);
    }
    calendar.CalendarWeekHint = &week;

    // 42 empty cells laid out by the grid, and the 31 day buttons in the same frame above them.
    Element& cells = Band(calendarObj, "CalendarDaysCountParent", GridTop, GridHeight);
    cells.AddGridLayout().columns = 7;
    for (std::size_t i = 0; i < CalendarUI::CellCount; ++i)
        cells.AddChild("CalendarDaysCount" + std::to_string(i));
    calendar.CalendarDaysCountParent = &cells;
    // Top and height are those of the cells' band, so a place in one band is the same place in the
    // other.
    Element& buttons = Band(calendarObj, "CalendarDaysBtnParent", GridTop, GridHeight);
    BuildDayButtons(buttons, *scene.ctrl, width);
    calendar.CalendarDaysBtnParent = &buttons;
    // Days a month does not have glide off to the right, out of view.
    Element& out = buttons.AddChild("CalendarDaysOut");
    out.SetAnchors({0, 1}, {0, 1});
    out.SetPivot({0, 1});
    out.SetSizeDelta({0, 0});
    // On a screen 720 wide this is x = 780, 60 past the right edge, at half the grid's height.
    out.SetAnchoredPosition({width + 60, -GridHeight / 2});
    calendar.CalendarDaysOut = &out;

    Element& note = Band(calendarObj, "CalendarNote", GridTop + GridHeight + 16, 40);
    kit::Text(note, "點選日期，看那一天的句子（淡色日期還不能選）", style::CaptionFont, NightSoft,
              TextAlign::Center);

    // While the list is open it covers the calendar; while it moves everything is covered.
    Element& calendarMask = kit::Fill(calendarObj, "CalendarMask");
    calendarMask.AddImage("", Color{20, 16, 40, 110});
    calendarMask.SetRaycastTarget(true);
    calendarMask.Hide();
    BuildSentenceList(calendarObj, scene, width);
    Element& aniMask = kit::Fill(calendarObj, "CalendarAniMask");
    aniMask.SetRaycastTarget(true);
    aniMask.Hide();
    masks.CalendarMask = &calendarMask;
    masks.CalendarAniMask = &aniMask;

    // Hidden once all is built; the elements keep their addresses, so the pointers handed out stay
    // good.
    calendarObj.Hide();
    if (auto* call = scene.calendarButton->GetComponent<CallCanlendarBtn>()) {
        call->CalendarScript = &calendar;
        call->CalendarUIObj = &calendarObj;
        // Reads the list that BuildSentenceList stored in the loader, so this block has to come
        // after that call.
        call->SentenceListScript = scene.loader->CanlendarList->GetComponent<SentenceListRoot>();
    }
}

}  // namespace quillora
