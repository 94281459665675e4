#include "daily/every_day_sentence_ctrl.hpp"

#include <cstdio>

#include "app/system_setting.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/sentence_list.hpp"
#include "daily/sentence_slider.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json_record.hpp"

namespace quillora {

std::int32_t EveryDaySentenceCtrl::SelectDateInt = 0;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The reply without the white space around it (and without a byte-order mark before it).
std::string_view Trimmed(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// ---- EveryDaySentenceCtrl

void EveryDaySentenceCtrl::Start() { Select(LocalToday(TheEngine())); }

void EveryDaySentenceCtrl::changeSelectDate(DateTriple btnDate) { Select(DayOf(btnDate)); }

void EveryDaySentenceCtrl::Select(CalendarDay day) {
    SelectYear = day.year;
    SelectMonth = day.month;
    SelectDay = day.day;
    SelectDate = TripleOf(SelectYear, SelectMonth, SelectDay);
    // Before the download starts, so that the calendar's mark moves at once.
    SelectDateInt = DateKey(day);
    DaySelected.Emit(SelectDateInt);
    LoadMgn->StartTask(LoadMgn->startLoad(SelectYear, SelectMonth, SelectDay));
}

// ---- LoadEveryDaySentence

void LoadEveryDaySentence::Start() { CollectPages(); }

void LoadEveryDaySentence::CollectPages() {
    SentenceUIObj.Clear();
    for (std::size_t i = 0; i < PageCount; ++i) {
        if (Element* page = EveryDaySentencesPageRoot->ChildOrNull(i)) SentenceUIObj.Add(*page);
    }
}

std::string LoadEveryDaySentence::DayFileAddress(const std::string& base, std::int32_t year,
                                                 std::int32_t month, std::int32_t day) {
    char path[64];
    std::snprintf(path, sizeof path, "%04d/%02d/%02d.json", year, month, day);
    return base + path;
}

void LoadEveryDaySentence::nowLoad(std::int32_t SelectYear, std::int32_t SelectMonth,
                                   std::int32_t SelectDay) {
    StartTask(startLoad(SelectYear, SelectMonth, SelectDay));
}

Task<> LoadEveryDaySentence::startLoad(std::int32_t SelectYear, std::int32_t SelectMonth,
                                       std::int32_t SelectDay) {
    Engine& engine = TheEngine();
    const std::string url =
        DayFileAddress(SystemSetting::SentenceLinkUrl.value_or(""), SelectYear, SelectMonth, SelectDay);
    // The one header the store is asked with.
    HttpHeaders headers;
    headers.push_back({"X-HTTP-Method-Override", "GET"});
    const HttpResponse reply = co_await engine.Http().Get(url, std::move(headers), RequestDeadlines::DayFile);
    // A day that cannot be had leaves the previous one on screen; nothing is said.
    if (reply.Failed()) co_return;
    AllSentence parsed;
    const std::string text = reply.Text();
    if (!ReadJson(Trimmed(text), parsed)) co_return;
    // A file without its list of sentences is no day: the previous one stays.
    if (!parsed.Data) co_return;
    nowData = std::move(parsed);
    SetSentenceUI();
    if (auto* list = CanlendarList->GetComponent<SentenceListRoot>()) list->SetShowText();
}

const SpeakSentence* LoadEveryDaySentence::Sentence(std::size_t index) const {
    if (!nowData || !nowData->Data || index >= nowData->Data->size()) return nullptr;
    return &(*nowData->Data)[index];
}

void LoadEveryDaySentence::SetSentenceUI() {
    // A reply can only arrive after the start, but a canned one may come within it.
    if (!Started()) CollectPages();
    SliderMgn->resetSliderPos();
    for (std::size_t i = 0; i < SentenceUIObj.size(); ++i) {
        if (auto* ui = SentenceUIObj[i].GetComponent<EveryDaySentencesPage>()) ui->SetMysentence(Sentence(i));
    }
}

}  // namespace quillora
