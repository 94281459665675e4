#pragma once

namespace quillora {

class CalendarUI;
class Element;

// The month calendar over the whole of its parent, hidden until it is opened: the month and
// year between the paging controls, the close control, the weekday headings, the grid of days
// and a note under it.
struct CalendarPart {
    // The calendar's own element: showing it opens the calendar; a screen may lay layers of
    // its own over the grid (they come after the calendar's children).
    Element& sheet;
    // What the screen connects: `SentenceMgn` (each day chosen, a date triple), `SetNowDay`
    // (shows a day's month) and `ShowSelectedDay` (the date key that carries the mark).
    CalendarUI& calendar;
};

CalendarPart BuildCalendar(Element& parent);

}  // namespace quillora
