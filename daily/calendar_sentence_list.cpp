/*
 * Builds the panel of five sentences that lies over the calendar, with its heading button,
 * scrolling window and rows, and the two masks that block touches. BuildList makes the elements
 * first and then links them to the list's script, the loader and the masks.
 * BuildCalendarSentenceList stacks the layers and gives the calendar button its sheet and list.
 * The order in which children are added matters twice: for the position of the rows and for which
 * layer covers which.
 */
#include <string>

#include "daily/call_canlendar_btn.hpp"
#include "daily/daily_screen.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_list.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/scroll_view.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

SentenceListRoot& BuildList(Element& calendarObj, LoadEveryDaySentence& loader, SpeakUIMask& masks,
                            float width) {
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
    // The title's margin of 36, the button's 96 and its margin of 24 add up to 156, within the 160
    // taken off the width, so a long title stays clear of the button.
    Element& title = kit::Place(heading, "SentenceListTitle", {0, 0.5f}, {width - 160, 56}, {36, 0});
    kit::Text(title, "這一天的五個句子", style::BodyFont, style::Ink).bold = true;
    Element& button = ui::PictureButton(heading, "SentenceListCtrlbtn", "up", {1, 0.5f}, {96, 96}, {-24, 0},
                                        style::BrandDeep);

    Element& window = kit::Fill(panel, "SentenceListWindow");
    window.SetAnchors({0, 0}, {1, 1});
    window.SetPivot({0.5f, 1});
    // The window is 96 shorter than the panel and, hung from its top edge, 96 lower, which leaves
    // the heading free. In a panel 1000 high it takes the lower 904.
    window.SetSizeDelta({0, -96});
    window.SetAnchoredPosition({0, -96});
    // Without clipping, rows scrolled upward would be drawn over the heading.
    window.SetClipsChildren(true);
    window.SetRaycastTarget(true);
    Element& list = kit::TopBand(window, "CanlendarList", 0, 0);
    VerticalStack& stack = list.AddVerticalStack();
    stack.paddingBottom = 24;
    auto& scroll = window.AddComponent<ScrollView>();
    scroll.Content = list;
    auto& listRoot = list.AddComponent<SentenceListRoot>();
    // Child 0 is a gap; the rows are children 1, 3, 5, 7 and 9, with a divider between two rows.
    Element& gap = list.AddChild("SentenceListGap");
    gap.SetSizeDelta({0, 4});
    // A divider before every row but the first puts row i at child 2 * i + 1, so i = 4 gives child
    // 9. Removing the gap or a divider would shift the rows after it.
    for (std::size_t i = 0; i < SentenceListRoot::RowCount; ++i) {
        if (i > 0) {
            Element& divider = list.AddChild("SentenceListLine");
            divider.SetSizeDelta({0, 2});
            divider.AddImage("", style::Divider);
        }
        Element& row = list.AddChild("SentenceListRow" + std::to_string(i + 1));
        VerticalStack& rowStack = row.AddVerticalStack();
        rowStack.paddingTop = 18;
        rowStack.paddingBottom = 18;
        rowStack.paddingLeft = 92;
        rowStack.paddingRight = 36;
        Element& text = row.AddChild("SentenceListText");
        Label& label = text.AddLabel("", style::SmallFont, style::Ink);
        // The label starts empty, so its height has to follow the text it is given later.
        label.autoHeight = true;
        // The row's number sits in the left margin, beside the text it belongs to.
        Element& number = kit::Place(text, "SentenceListNumber", {0, 1}, {44, 40}, {-60, 0});
        kit::Text(number, std::to_string(i + 1), style::SmallFont, style::BrandDeep, TextAlign::Center).bold =
            true;
    }
    listRoot.SentenceMgn = loader;
    listRoot.SentenceListBG = panel;
    listRoot.UpIcon = "up";
    listRoot.DownIcon = "down";
    listRoot.Ctrlbtn = button;
    listRoot.CallMask = masks;
    button.OnTap(listRoot, &SentenceListRoot::ListCtrl, "ListCtrl");
    // A second action on the same tap: the button works the list and also calls the masks.
    button.AlsoOnTap(masks, &SpeakUIMask::CalendarAniMaskOn, "CalendarAniMaskOn");
    loader.CanlendarList = list;
    return listRoot;
}

}  // namespace

// The calendar's own children must already be in the sheet, since the layers added here have to
// come after them. The members of pages used here are references, so the links reach the live
// objects although pages is const.
void BuildCalendarSentenceList(Element& calendarSheet, const DailyCore& core, const DailyPagesPart& pages) {
    const float width = calendarSheet.TheEngine().LayoutWidth();
    SpeakUIMask& masks = pages.masks;

    // While the list is open it covers the calendar; while it moves everything is covered.
    Element& calendarMask = kit::Fill(calendarSheet, "CalendarMask");
    calendarMask.AddImage("", style::CalendarShade);
    calendarMask.SetRaycastTarget(true);
    // Added before the panel, this mask covers the days but not the list. It starts hidden because
    // a shown one would keep touches from the calendar.
    calendarMask.Hide();
    SentenceListRoot& list = BuildList(calendarSheet, core.loader, masks, width);
    // Added last, so it lies over the panel too. It has no image: it stops touches without
    // changing what is seen.
    Element& aniMask = kit::Fill(calendarSheet, "CalendarAniMask");
    aniMask.SetRaycastTarget(true);
    aniMask.Hide();
    masks.CalendarMask = calendarMask;
    masks.CalendarAniMask = aniMask;

    pages.calendarButton.CalendarUIObj = calendarSheet;
    pages.calendarButton.SentenceListScript = list;
}

}  // namespace quillora
