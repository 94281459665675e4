#include "daily/every_day_sentence_ctrl.hpp"

#include <cstdio>
#include <utility>

#include "app/system_setting.hpp"
#include "daily/every_day_sentences_page.hpp"
#include "daily/sentence_list.hpp"
#include "daily/sentence_slider.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/reply_cuts.hpp"
#include "platform/http/http.hpp"
#include "platform/json/read_off_frame.hpp"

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
    LoadMgn->nowLoad(SelectYear, SelectMonth, SelectDay);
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
    CancelTask(std::exchange(load_, 0));
    lastAsked_ = CalendarDay{SelectYear, SelectMonth, SelectDay};
    load_ = StartTask(startLoad(SelectYear, SelectMonth, SelectDay));
}

void LoadEveryDaySentence::RetryLoad() {
    if (lastAsked_) nowLoad(lastAsked_->year, lastAsked_->month, lastAsked_->day);
}

void LoadEveryDaySentence::CutToLimits(AllSentence& day, Log& log) {
    constexpr const char* reply = "day file";
    CutList(day.Data, MaxSentences, reply, "sentences", log);
    if (!day.Data) return;
    TextCutter texts{reply, "sentence texts", MaxTextBytes};
    for (SpeakSentence& s : *day.Data) {
        texts(s.TextEn, s.No);
        texts(s.TextCht, s.No);
    }
    texts.Report(log);
}

void LoadEveryDaySentence::Fail(DayLoadState state, const std::string& cause) {
    TheEngine().Log().Write("daily sentences not loaded", cause);
    Apply({state, std::nullopt});
}

Task<> LoadEveryDaySentence::startLoad(std::int32_t SelectYear, std::int32_t SelectMonth,
                                       std::int32_t SelectDay) {
    Engine& engine = TheEngine();
    Apply({DayLoadState::Loading, std::nullopt});
    const std::string url =
        DayFileAddress(SystemSetting::SentenceLinkUrl.value_or(""), SelectYear, SelectMonth, SelectDay);
    // The one header the store is asked with.
    HttpHeaders headers;
    headers.push_back({"X-HTTP-Method-Override", "GET"});
    const HttpResponse reply =
        co_await engine.Http().Get(url, std::move(headers), RequestDeadlines::DayFile, ReplyCaps::DayFile);
    load_ = 0;  // ends here, whatever comes of it
    if (reply.Failed()) {
        // No reply at all is the network; a store without that day's file has no sentences for it.
        if (reply.status == 0) co_return Fail(DayLoadState::Offline, reply.error);
        if (reply.status == 404) co_return Fail(DayLoadState::NoSentences, reply.error);
        co_return Fail(DayLoadState::Failed, reply.error);
    }
    // Named, not temporaries of the co_await: this compiler destroys such temporaries twice.
    std::string text(Trimmed(reply.Text()));
    std::optional<AllSentence> parsed = co_await ReadOffFrame<AllSentence>(
        engine, std::move(text), [](AllSentence& day, Log& log) { CutToLimits(day, log); });
    if (!parsed) co_return Fail(DayLoadState::Failed, "the day file is not JSON");
    // A file without its list of sentences is no day file.
    if (!parsed->Data) co_return Fail(DayLoadState::Failed, "the day file has no Data");
    if (parsed->Data->empty()) co_return Fail(DayLoadState::NoSentences, "the day file lists no sentences");
    Apply({DayLoadState::Loaded, std::move(parsed), DateKey(SelectYear, SelectMonth, SelectDay)});
}

void LoadEveryDaySentence::Apply(Outcome outcome) {
    if (holding_) {
        held_ = std::move(outcome);
        return;
    }
    LoadState = outcome.state;
    // Loading keeps what is on the pages until the reply decides.
    if (outcome.state == DayLoadState::Loading) return;
    nowData = std::move(outcome.day);
    nowDay = nowData ? outcome.dayKey : 0;
    SetSentenceUI();
    if (auto* list = CanlendarList->GetComponent<SentenceListRoot>()) list->SetShowText();
}

void LoadEveryDaySentence::HoldDays(bool hold) {
    holding_ = hold;
    if (hold || !held_) return;
    Outcome outcome = std::move(*held_);
    held_.reset();
    Apply(std::move(outcome));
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
