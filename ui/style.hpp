#pragma once

#include "platform/core/geometry.hpp"

namespace quillora::style {

// One palette for every screen: a soft lavender brand colour (the lesson rows' highlight),
// deep ink for text, and quiet greys for surfaces.
inline constexpr Color Brand{184, 166, 229, 255};
inline constexpr Color BrandDeep{110, 88, 180, 255};
inline constexpr Color Ink{40, 36, 56, 255};
inline constexpr Color InkSoft{121, 111, 150, 255};
inline constexpr Color Surface{255, 255, 255, 255};
inline constexpr Color Background{246, 244, 251, 255};
inline constexpr Color Divider{226, 221, 240, 255};
inline constexpr Color White{255, 255, 255, 255};
inline constexpr Color MaskShade{20, 16, 40, 0};
inline constexpr Color Record{232, 84, 96, 255};
// A message to the learner: a soft red band with dark red text.
inline constexpr Color NoticeFill{253, 232, 234, 255};
inline constexpr Color NoticeInk{168, 34, 48, 255};
// A score's level, on a scored word, the score's number and a row's mark: good (80 and above),
// fair (60 up to 80), to practise; and a word the reply gave no score for.
inline constexpr Color ScoreGood{34, 139, 84, 255};
inline constexpr Color ScoreFair{196, 120, 0, 255};
inline constexpr Color ScorePractise{214, 52, 64, 255};
inline constexpr Color WordUnscored = Ink;
// What draws nothing (a scroll bar's parts where an element of its own shows the value).
inline constexpr Color Transparent{0, 0, 0, 0};

// The lesson screen: a row while it is the current one and while it is not (the template's
// colours), the practice kinds' cover while the lesson loads, the practice's mask over the
// list, the shade over the rest of the list while a media card is open, the backdrop behind the
// character menu, and the video's screen while it has no picture.
inline constexpr Color RowCurrent = Brand;
inline constexpr Color RowCurrentText = White;
inline constexpr Color RowPlain{184, 166, 229, 0};
inline constexpr Color RowPlainText = InkSoft;
inline constexpr Color LoadCover{246, 244, 251, 170};
inline constexpr Color ListMask{255, 255, 255, 60};
inline constexpr Color ListShade{20, 16, 40, 90};
// Lighter over the list while the lesson audio's card is open: the list follows the audio.
inline constexpr Color ListShadeLight{20, 16, 40, 36};
inline constexpr Color MenuBackdrop{20, 16, 40, 120};
inline constexpr Color VideoScreen{24, 20, 36, 255};
// A row while the lesson audio reads it: a softer highlight than the current row's, so both can
// be told apart when they differ. A row's translation is its text's colour at this alpha; the
// lesson's words and phrases are underlined, white on the current row.
inline constexpr Color RowFollowed{184, 166, 229, 170};
inline constexpr Color RowFollowedText = BrandDeep;
inline constexpr std::uint8_t TranslationAlpha = 200;
inline constexpr Color VocabularyUnderline = BrandDeep;
inline constexpr Color VocabularyUnderlineOnCurrent = White;
// A control that cannot do anything for now (the audio card's ‹ › without time codes).
inline constexpr Color ControlDimmed{121, 111, 150, 90};
// The 中 toggle in the title bar: a faint pill while translations are hidden, a white one with
// deep text while they are shown.
inline constexpr Color ToggleOff{255, 255, 255, 46};
inline constexpr Color ToggleOffText{255, 255, 255, 220};
inline constexpr Color ToggleOn = White;
inline constexpr Color ToggleOnText = BrandDeep;
// The vocabulary card: the tab not chosen, an entry just opened from the list, the note under a
// word (pronunciation and part of speech).
inline constexpr Color TabIdle{236, 232, 247, 255};
inline constexpr Color EntryOpened{184, 166, 229, 120};
inline constexpr Color EntryPlain{255, 255, 255, 0};

// The month calendar is a night-blue sheet: white day numbers, soft lavender headings, a gold
// mark on the selected day, muted numbers for the days out of reach.
inline constexpr Color CalendarSheet{52, 40, 94, 255};
inline constexpr Color CalendarInkSoft{200, 190, 235, 255};
inline constexpr Color CalendarSelectedDay{255, 201, 64, 255};
inline constexpr Color CalendarDayOutOfRange{125, 112, 155, 255};
// The streak's pill under the month, a little lighter than the sheet.
inline constexpr Color CalendarStreakFill{78, 62, 132, 255};
// Dims the calendar while its sentence list lies open over it.
inline constexpr Color CalendarShade{20, 16, 40, 110};

// The daily screen: the halo that pulses behind the stop control while a take is recorded, and
// the veil over a bottom bar button that cannot be used for now.
inline constexpr Color RecordHalo{232, 84, 96, 70};
inline constexpr Color ButtonVeil{255, 255, 255, 170};

// The shade over the screen behind a usage hint or the question before leaving, a little deeper
// behind the guided tour; the light patch a tour step lays on the part of the screen it explains;
// the version on the start-up screen, a little softer than the app's name.
inline constexpr Color OverlayShade{20, 16, 40, 150};
inline constexpr Color TourShade{20, 16, 40, 165};
inline constexpr Color TourSpot{255, 255, 255, 70};
inline constexpr Color VersionInk{255, 255, 255, 200};

inline constexpr float TitleFont = 40;
inline constexpr float BodyFont = 34;
inline constexpr float SmallFont = 28;
inline constexpr float CaptionFont = 24;
// The smallest touch target of any control.
inline constexpr float TouchTarget = 88;
// A text button's corners.
inline constexpr float ButtonCorner = 20;
// A pill: a text button whose ends are half circles.
inline constexpr float PillCorner = TouchTarget / 2;
// The title bar at the top of both main scenes; the system menu hangs below it.
inline constexpr float TitleBarHeight = 112;

// Picture names (assets/<name>.svg).
namespace picture {
inline constexpr const char* AppMark = "app_mark";
inline constexpr const char* Play = "play";
inline constexpr const char* Pause = "pause";
// The model and the take back to back, and that comparison playing.
inline constexpr const char* Compare = "compare";
inline constexpr const char* CompareStop = "compare_stop";
inline constexpr const char* Record = "record";
inline constexpr const char* Stop = "stop";
inline constexpr const char* Sending = "sending_1";
inline constexpr const char* Retry = "retry";
inline constexpr const char* NoScore = "score_none";
inline constexpr const char* BandPictures[4] = {"score_0", "score_1", "score_2", "score_3"};
inline constexpr const char* Back = "back";
inline constexpr const char* Next = "next";
inline constexpr const char* StoryStart = "story_start";
inline constexpr const char* RolePlayStart = "role_play_start";
inline constexpr const char* Listening[3] = {"listening_1", "listening_2", "listening_3"};
inline constexpr const char* CountDown[3] = {"countdown_3", "countdown_2", "countdown_1"};
inline constexpr const char* RestSpinner = "rest_spinner";
inline constexpr const char* WaitBackground = "wait_background";
// The system menu's control and its items.
inline constexpr const char* Menu = "menu";
inline constexpr const char* Help = "help";
inline constexpr const char* Web = "web";
inline constexpr const char* Exit = "exit";
inline constexpr const char* Progress = "progress";
// The lesson's media and vocabulary openers.
inline constexpr const char* Headphones = "headphones";
inline constexpr const char* Film = "film";
inline constexpr const char* Book = "book";
}  // namespace picture

}  // namespace quillora::style
