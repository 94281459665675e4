#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calendar/dates.hpp"
#include "daily/daily_records.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class LoadEveryDaySentence;
class Log;
class SentenceSlider;

// The selected day of the daily screen: today when the scene starts, then whatever the
// calendar picks. Every selection starts the download of that day's sentences.
class EveryDaySentenceCtrl : public ComponentOf<EveryDaySentenceCtrl> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySentenceCtrl";

    std::int32_t SelectYear = 0;
    std::int32_t SelectMonth = 0;
    std::int32_t SelectDay = 0;
    DateTriple SelectDate{};
    // The date key of the selected day: 0 until the daily scene first starts.
    static std::int32_t SelectDateInt;
    Ref<LoadEveryDaySentence> LoadMgn{this, "LoadMgn"};
    // The date key of each selection as it is made, before its download starts (the calendar's
    // selection mark moves at once).
    Signal<std::int32_t> DaySelected{this, "DaySelected"};

    void Start() override;
    // Selects the day of the triple (each number truncated) and downloads its sentences; the
    // key changes at once, the pages when the reply has arrived.
    void changeSelectDate(DateTriple btnDate);

    static void ResetForTests() { SelectDateInt = 0; }

private:
    void Select(CalendarDay day);
};

// Where the selected day's load stands, for the screen to say so.
enum class DayLoadState { Loading, Loaded, Offline, NoSentences, Failed };

// Downloads the selected day's file from the daily sentence store and fills the five pages,
// the slider and the calendar's sentence list from it.
class LoadEveryDaySentence : public ComponentOf<LoadEveryDaySentence> {
public:
    static constexpr std::string_view ComponentName = "LoadEveryDaySentence";
    static constexpr std::size_t PageCount = 5;
    // What a day file may hold (its reply is capped at ReplyCaps::DayFile): the five pages'
    // sentences, each text as long as a lesson's (a minute's reading). The rest of a longer list is dropped
    // and longer texts are cut at a character boundary, and the log says so; a day costs no more than its
    // pages show.
    static constexpr std::size_t MaxSentences = PageCount;
    static constexpr std::size_t MaxTextBytes = 1000;
    static void CutToLimits(AllSentence& day, Log& log);

    // The day on the pages: the last one that arrived with sentences; none until the first one,
    // and none once a selected day could not be had (nothing of another day stays to be heard
    // or practised under the failure's message).
    std::optional<AllSentence> nowData;
    // The date key of that day (0 while there is none).
    std::int32_t nowDay = 0;
    // What the screen shows: the day's load, or how it failed.
    DayLoadState LoadState = DayLoadState::Loading;
    // The five pages, the first children of EveryDaySentencesPageRoot, collected at start.
    RefList<Element> SentenceUIObj{this, "SentenceUIObj"};
    Ref<SentenceSlider> SliderMgn{this, "SliderMgn"};
    Ref<Element> EveryDaySentencesPageRoot{this, "EveryDaySentencesPageRoot"};
    // The calendar's sentence list (it carries a SentenceListRoot).
    Ref<Element> CanlendarList{this, "CanlendarList"};

    void Start() override;
    Task<> startLoad(std::int32_t SelectYear, std::int32_t SelectMonth, std::int32_t SelectDay);
    // Loads a day, ending the load of the one selected before it: only the latest selection's
    // reply reaches the pages.
    void nowLoad(std::int32_t SelectYear, std::int32_t SelectMonth, std::int32_t SelectDay);
    // The last day asked for, again (the failure's retry control).
    void RetryLoad();
    void SetSentenceUI();
    // While a take is recorded and scored, its sentence stays on the page: a day (or a load
    // state) that comes meanwhile waits, and shows when the hold ends.
    void HoldDays(bool hold);
    bool Holding() const { return holding_; }

    // Entry `index` of the loaded day, or null: before the first day, for a day without that
    // many sentences. Nothing past the list is ever read.
    const SpeakSentence* Sentence(std::size_t index) const;
    // Address of a day file under the store's base address: <yyyy>/<MM>/<dd>.json.
    static std::string DayFileAddress(const std::string& base, std::int32_t year, std::int32_t month,
                                      std::int32_t day);

private:
    struct Outcome {
        DayLoadState state = DayLoadState::Loading;
        std::optional<AllSentence> day;  // with Loaded only
        std::int32_t dayKey = 0;
    };
    void CollectPages();
    // Shows an outcome, or keeps it for the end of a hold.
    void Apply(Outcome outcome);
    // A load that did not make it: one log line naming the cause.
    void Fail(DayLoadState state, const std::string& cause);
    TaskId load_ = 0;
    std::optional<CalendarDay> lastAsked_;
    bool holding_ = false;
    std::optional<Outcome> held_;
};

}  // namespace quillora
