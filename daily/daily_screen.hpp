#pragma once

// The builders of the daily screen's own parts. The scene calls them in this order, with the
// sound arbiter, the month calendar and the title bar in between, and connects what they
// export: the controller's selection to the calendar and back, and the calendar button to the
// calendar it opens.

namespace quillora {

class CalendarUI;
class CallCanlendarBtn;
class DailyProgress;
class Element;
class EveryDaySentenceCtrl;
class EveryDaySpeakRecordUI;
class EveryDaySpeakSound;
class LoadEveryDaySentence;
class LoadStateView;
class SentenceSlider;
class SpeakUIMask;

// The day's download and the selected day, each on an element of its own: the loader first, so
// that it has collected its pages before the day's reply can arrive. The scene connects the
// controller: changeSelectDate (a day to select, a date triple) and DaySelected (each
// selection's date key).
struct DailyCore {
    LoadEveryDaySentence& loader;
    EveryDaySentenceCtrl& ctrl;
};
DailyCore BuildDailyCore(Element& root);

// The screen's covers, then the day's caption, the hint and the calendar button above and
// under the five swipeable pages. The scene connects the calendar button's CalendarScript (it
// shows the selected day's month).
struct DailyPagesPart {
    SpeakUIMask& masks;
    SentenceSlider& slider;
    Element& sentencesRoot;  // the pages' container, slid up by the record panel
    Element& sliderHint;
    CallCanlendarBtn& calendarButton;
    // Over the pages while they hold no day, with what the day's load is doing or why it failed.
    Element& pagesCover;
    LoadStateView& loadStates;
};
DailyPagesPart BuildDailyPages(Element& root, const DailyCore& core);

// The bottom bar's sentence audio and record buttons with their covers, and the record panel
// that slides up above them.
struct DailyPracticePart {
    EveryDaySpeakRecordUI& recordUI;
    // The sentence audio button; the scene gives it the screen's slowed copies (ModelClips).
    EveryDaySpeakSound& sound;
};
DailyPracticePart BuildDailyPractice(Element& root, const DailyCore& core, const DailyPagesPart& pages);

// What the day's practice leaves on the device: the scene connects the record panel's
// TakeScored to Record, and the calendar button's CalendarScript to ShowOnCalendar (the calendar
// opening marks the practised days and says the streak).
// The progress screen's chosen sentence: the scene connects its SentenceChosen to OpenFromProgress.
DailyProgress& BuildDailyProgress(Element& root, CalendarUI& calendar, const DailyCore& core,
                                  SentenceSlider& slider);

// The day's sentence list over the calendar's sheet (after the calendar's own children), with
// the covers it needs; the calendar button opens that sheet and fills the list.
void BuildCalendarSentenceList(Element& calendarSheet, const DailyCore& core, const DailyPagesPart& pages);

}  // namespace quillora
