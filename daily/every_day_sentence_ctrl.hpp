#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "calendar/dates.hpp"
#include "daily/daily_records.hpp"
#include "platform/core/component.hpp"

namespace quillora {

class LoadEveryDaySentence;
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

// Downloads the selected day's file from the daily sentence store and fills the five pages,
// the slider and the calendar's sentence list from it.
class LoadEveryDaySentence : public ComponentOf<LoadEveryDaySentence> {
public:
    static constexpr std::string_view ComponentName = "LoadEveryDaySentence";
    static constexpr std::size_t PageCount = 5;

    // The last day that arrived whole; none until the first one.
    std::optional<AllSentence> nowData;
    // The five pages, the first children of EveryDaySentencesPageRoot, collected at start.
    RefList<Element> SentenceUIObj{this, "SentenceUIObj"};
    Ref<SentenceSlider> SliderMgn{this, "SliderMgn"};
    Ref<Element> EveryDaySentencesPageRoot{this, "EveryDaySentencesPageRoot"};
    // The calendar's sentence list (it carries a SentenceListRoot).
    Ref<Element> CanlendarList{this, "CanlendarList"};

    void Start() override;
    Task<> startLoad(std::int32_t SelectYear, std::int32_t SelectMonth, std::int32_t SelectDay);
    void nowLoad(std::int32_t SelectYear, std::int32_t SelectMonth, std::int32_t SelectDay);
    void SetSentenceUI();

    // Entry `index` of the loaded day, or null: before the first day, for a day without that
    // many sentences. Nothing past the list is ever read.
    const SpeakSentence* Sentence(std::size_t index) const;
    // Address of a day file under the store's base address: <yyyy>/<MM>/<dd>.json.
    static std::string DayFileAddress(const std::string& base, std::int32_t year, std::int32_t month,
                                      std::int32_t day);

private:
    void CollectPages();
};

}  // namespace quillora
