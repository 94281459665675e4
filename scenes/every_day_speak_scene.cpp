#include "app/scene_basics.hpp"
#include "app/system_ui.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "calendar/calendar_part.hpp"
#include "calendar/calendar_ui.hpp"
#include "daily/call_canlendar_btn.hpp"
#include "daily/daily_progress.hpp"
#include "daily/daily_screen.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/every_day_speak_record_ui.hpp"
#include "daily/every_day_speak_sound.hpp"
#include "platform/core/engine.hpp"
#include "playback/model_speed.hpp"
#include "progress/progress_ui.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/system_parts.hpp"
#include "speech/record_sender.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void BuildEveryDaySpeak(Engine& engine, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);

    const DailyCore daily = BuildDailyCore(root);
    kit::Place(root, "SoundPlayMgn", {0, 0}, {0, 0}).AddComponent<SoundPlayMgn>();
    const DailyPagesPart pages = BuildDailyPages(root, daily);
    const DailyPracticePart practice = BuildDailyPractice(root, daily, pages);
    // No record is made here; those a lesson left waiting go on their way.
    RecordSender& records = BuildRecordSender(root);

    // The month calendar over the screen: it selects days for the feed, shows the selected one,
    // and the calendar button opens it on the selected day's month.
    const CalendarPart calendar = BuildCalendar(root);
    BuildCalendarSentenceList(calendar.sheet, daily, pages);
    calendar.calendar.SentenceMgn.Connect(daily.ctrl, &EveryDaySentenceCtrl::changeSelectDate);
    daily.ctrl.DaySelected.Connect(calendar.calendar, &CalendarUI::ShowSelectedDay);
    pages.calendarButton.CalendarScript.Connect(calendar.calendar, &CalendarUI::SetNowDay);
    // What is practised is kept on the device; the calendar shows the practised days.
    DailyProgress& progress = BuildDailyProgress(root, calendar.calendar, daily, pages.slider);
    practice.recordUI.TakeScored.Connect(progress, &DailyProgress::Record);
    pages.calendarButton.CalendarScript.Connect(progress, &DailyProgress::ShowOnCalendar);

    // The title bar lies above everything, the calendar included.
    Element& title = kit::TopBand(root, "SystemTitle", 0, 112);
    title.AddImage("", style::BrandDeep);
    kit::Text(title, "每日一句", style::TitleFont, style::White, TextAlign::Center).bold = true;
    // The model's speed at the bar's right end; the slowed sentences count against their own limit.
    const ModelSpeedPart speed = BuildModelSpeed(root, title, 4, nullptr);
    practice.sound.ModelClips = &speed.clips;
    auto& systemUi = kit::Place(root, "SystemUI", {0, 0}, {0, 0}).AddComponent<SystemUI>();
    systemUi.SystemTitle = title;
    const SystemParts system = BuildSystemParts(engine, root, systemUi, MainScene::EveryDay, records);
    system.progress.SentenceChosen.Connect(progress, &DailyProgress::OpenFromProgress);
    AddSceneBasics(root);
}

}  // namespace quillora
