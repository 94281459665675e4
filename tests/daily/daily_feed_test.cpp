/*
 * Follows a selected day from its key to the five pages of the daily screen. changeSelectDate sets
 * the static key and requests the day's file at once; the loader takes the reply in a later frame,
 * and the pages, the list, the sentence audio, the record panel and the cover over the pages are
 * then checked against it. The fake HTTP layer holds a reply back for a given number of polls,
 * which lets a test look at the screen before and after it arrives. A reply must be set up before
 * its day is selected.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/system_setting.hpp"
#include "calendar/dates.hpp"
#include "daily/daily_load_view.hpp"
#include "tests/daily/daily_fixture.hpp"

namespace quillora {
namespace {

using testing::DailyScreen;

struct DayCase {
    const char* name;
    DateTriple triple;
    const char* path;
    std::int32_t key;
};

class DayFileAndKey : public ::testing::TestWithParam<DayCase> {};

// The store's path and the date key of a selected triple; fractions are dropped.
TEST_P(DayFileAndKey, FollowTheSelectedDay) {
    const DayCase& c = GetParam();
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    // Opening the screen has already requested today's file; without this the count of one below
    // would not hold.
    s.http.ClearRequests();
    s.Ctrl().changeSelectDate(c.triple);
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, c.key);
    const CalendarDay day = DayOf(c.triple);
    EXPECT_EQ(DateKey(day), c.key);
    // The triple is stored with its fractions cut off, not rounded: a month of 3.9 is kept as 3,
    // the same month that the key and the path use.
    EXPECT_EQ(s.Ctrl().SelectDate, TripleOf(day.year, day.month, day.day));
    ASSERT_EQ(s.http.Requests().size(), 1u);
    EXPECT_EQ(s.http.Requests()[0].url, s.StoreBase() + c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DayFileAndKey,
    ::testing::Values(DayCase{"FirstDay", {2018, 5, 1}, "2018/05/01.json", 20180501},
                      DayCase{"LeadingZeros", {2019, 3, 7}, "2019/03/07.json", 20190307},
                      DayCase{"Fractions", {2019.0f, 3.9f, 7.2f}, "2019/03/07.json", 20190307},
                      DayCase{"YearEnd", {2026, 12, 31}, "2026/12/31.json", 20261231}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateKey, IsTheDigitsOfTheDayReadAsOneNumber) {
    // 2018 * 10000 + 5 * 100 + 1. With two places each for month and day, comparing two keys as
    // numbers also compares their dates.
    EXPECT_EQ(DateKey(2018, 5, 1), 20180501);
    EXPECT_EQ(DateKey(999, 1, 2), 9990102);  // the year still takes four places
    EXPECT_LT(DateKey(2018, 12, 31), DateKey(2019, 1, 1));
    // 300000 * 10000 is 3000000000, more than the 2147483647 a signed 32-bit number can hold, so
    // the result is 0 instead of an overflow.
    EXPECT_EQ(DateKey(300000, 1, 1), 0);  // no 32-bit key
    // Cut towards zero, so -3.7 becomes -3 and not -4. NaN and values too large for an int give 0,
    // since converting them directly is undefined in C++.
    EXPECT_EQ(TruncateToInt(-3.7f), -3);
    EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(TruncateToInt(1e20f), 0);
}

TEST(DailyFeed, TodayIsSelectedAndRequestedWithOneHeaderAtStart) {
    DailyScreen s;
    // Zero stands for no day selected yet. The key is static, so this also shows that no day of an
    // earlier test is left in it.
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 0);
    s.SetToday(2018, 5, 1);
    // Set up before Open, as the request goes out when the scene starts. Three polls leave room to
    // look at the pages while the reply is still on its way.
    s.ServeDay(2018, 5, 1, DailyScreen::FiveSentences("First"), 3);
    s.Open();
    s.Step();
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20180501);
    EXPECT_EQ(s.Ctrl().SelectYear, 2018);
    EXPECT_EQ(s.Ctrl().SelectMonth, 5);
    EXPECT_EQ(s.Ctrl().SelectDay, 1);
    const auto requests = s.http.RequestsTo(s.DayUrl(2018, 5, 1));
    // Exactly one request, and the test ends here otherwise, because the checks below read the
    // first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_FALSE(requests[0].body.has_value());
    ASSERT_EQ(requests[0].headers.size(), 1u);
    EXPECT_EQ(requests[0].headers[0].name, "X-HTTP-Method-Override");
    EXPECT_EQ(requests[0].headers[0].value, "GET");
    // Until the reply arrives the pages show what the scene gives them.
    EXPECT_FALSE(s.Loader().nowData.has_value());
    EXPECT_EQ(s.PageText(0), "");
    s.Settle();
    ASSERT_TRUE(s.Loader().nowData.has_value());
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(s.PageText(i), "First sentence " + std::to_string(i + 1) + ".");
    EXPECT_EQ(s.List().ListTextObj[4].GetLabel()->text, "First sentence 5.");
}

TEST(DailyFeed, EveryStartOfTheSceneSelectsTodayAgain) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    s.ServeDay(2019, 2, 1, DailyScreen::FiveSentences("Feb"));
    s.Ctrl().changeSelectDate({2019, 2, 1});
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190201);
    // The static key still holds 20190201 through the load; the start of the new scene has to
    // overwrite it with today.
    s.t->LoadScene("EveryDaySpeak");
    s.Step(2);
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
}

TEST(DailyFeed, TheKeyMovesAtOnceAndThePagesWhenTheReplyArrives) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    // The reply is polled once a frame: three steps leave today's sentences on the pages, and the
    // fourth brings the new ones.
    s.ServeDay(2019, 3, 7, DailyScreen::FiveSentences("Seventh"), 4);
    s.Ctrl().changeSelectDate({2019, 3, 7});
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190307);
    s.Step(3);
    EXPECT_EQ(s.PageText(0), "Today sentence 1.");
    s.Step();
    EXPECT_EQ(s.PageText(0), "Seventh sentence 1.");
}

TEST(DailyFeed, TheSameDayAgainIsDownloadedAgainAndTheSliderReturnsToPageZero) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    // The pivot and the page number are moved together, as both have to return. At page 0 the
    // pivot's x is 2.5 and each page takes 1 from it, so page 3 is at 2.5 - 3 = -0.5.
    s.Core().SetPivot({-0.5f, 0.5f});
    s.Slider().NowPage = 3;
    s.http.ClearRequests();
    // Selecting the day already selected is not skipped: it sends a request and resets the slider
    // like any other selection.
    s.Ctrl().changeSelectDate({2019, 3, 10});
    s.Settle();
    EXPECT_EQ(s.http.RequestsTo(s.DayUrl(2019, 3, 10)).size(), 1u);
    EXPECT_EQ(s.Slider().NowPage, 0);
    EXPECT_EQ(s.Core().Pivot().x, 2.5f);
}

struct BadDay {
    const char* name;
    FakeReply reply;
    DayLoadState state;
    const char* cause;  // the start of the log line's cause
    bool retry;         // 重新載入 is offered
};

class UnusableDay : public ::testing::TestWithParam<BadDay> {};

// A day that cannot be had says why over the pages, with 重新載入 where trying again may help,
// and logs the cause; nothing of the previous day stays to be heard or practised under it.
TEST_P(UnusableDay, SaysWhyAndOffersWhatHelps) {
    const BadDay& c = GetParam();
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    ASSERT_FALSE(s.Shown("DayLoadCover"));
    // A copy, because the parameter is const. The longer delay keeps the day loading for the first
    // checks, whatever the delay in the table.
    FakeReply slow = c.reply;
    slow.delayPolls = 3;
    s.http.Reply(s.DayUrl(2019, 3, 9), slow);
    s.t->Log().TakeLines();
    s.Ctrl().changeSelectDate({2019, 3, 9});
    s.Step();
    EXPECT_TRUE(s.Shown("DayLoading")) << "while the day loads";
    EXPECT_TRUE(s.Shown("EveryDaySpeakSoundCover"));
    s.Settle();
    s.Step();
    // A failed load does not take the selection back: the key stays on the day asked for, which is
    // also the day a retry requests.
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190309);
    EXPECT_EQ(s.Loader().LoadState, c.state);
    EXPECT_TRUE(s.Shown("DayLoadCover"));
    EXPECT_FALSE(s.Shown("DayLoading"));
    EXPECT_TRUE(s.Shown("DayLoadFailed"));
    EXPECT_EQ(s.Find("DayLoadFailedText").GetLabel()->text, DailyLoadView::MessageFor(c.state));
    EXPECT_EQ(s.Shown("DayLoadRetryBtn"), c.retry);
    const auto log = s.t->Log().AllLines();
    // rfind with position 0 can only match at the start of the line, so this asks whether a line
    // begins with the cause; more text may follow it.
    EXPECT_TRUE(
        std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(c.cause, 0) == 0; }))
        << "no log line with the cause " << c.cause;
    EXPECT_EQ(s.PageText(0), "");
    EXPECT_FALSE(s.List().ListTextObj[0].Parent()->Shown());
    EXPECT_EQ(s.Sound().AudioUrl(), "");
    EXPECT_EQ(s.Panel().SpeakSentence, "");
    // Neither the sentence audio nor the record panel is offered.
    for (const char* cover : {"EveryDaySpeakSoundCover", "EveryDaySpeakRecordCover"})
        EXPECT_TRUE(s.Shown(cover));
    // Cleared so that a request caused by either tap on a covered control would be seen.
    s.http.ClearRequests();
    s.Tap("EveryDaySpeakSound");
    s.Tap("EveryDaySpeakRecord");
    EXPECT_TRUE(s.http.Requests().empty());
    EXPECT_FALSE(s.Shown("EveryDaySpeakRecordClose")) << "the record panel opened";
    if (!c.retry) return;
    // Once the store answers, 重新載入 brings the day.
    s.ServeDay(2019, 3, 9, DailyScreen::FiveSentences("Ninth"));
    s.Tap("DayLoadRetryBtn");
    s.Settle();
    s.Step();
    EXPECT_EQ(s.Loader().LoadState, DayLoadState::Loaded);
    EXPECT_FALSE(s.Shown("DayLoadCover"));
    EXPECT_EQ(s.PageText(0), "Ninth sentence 1.");
    EXPECT_FALSE(s.Shown("EveryDaySpeakSoundCover"));
    EXPECT_FALSE(s.Shown("EveryDaySpeakRecordCover"));
}

// A reply that arrives after one poll without a transport error. A failed transport is written as
// status 0 with an error text instead.
FakeReply Text(const std::string& body, long status = 200) {
    return FakeReply{status, std::vector<std::uint8_t>(body.begin(), body.end()), "", 1};
}

// A missing file and an empty list both mean that the day has no sentences, so no retry is
// offered. A failed connection, a server error or an unreadable file may pass, so those offer one.
// The last case is 1048576 - 64 = 1048512 opening brackets: nesting that deep has to be reported
// as text that is not JSON, not followed level by level until the stack runs out.
INSTANTIATE_TEST_SUITE_P(
    Replies, UnusableDay,
    ::testing::Values(
        BadDay{"Missing", Text(R"({"error":"no such file"})", 404), DayLoadState::NoSentences, "HTTP 404",
               false},
        BadDay{"Empty", Text(R"({"Data":[]})"), DayLoadState::NoSentences, "the day file lists no sentences",
               false},
        BadDay{"Transport", FakeReply{0, {}, "Could not connect", 1}, DayLoadState::Offline,
               "Could not connect", true},
        BadDay{"ServerError", Text("busy", 503), DayLoadState::Failed, "HTTP 503", true},
        BadDay{"NotJson", Text("<html>maintenance</html>"), DayLoadState::Failed, "the day file is not JSON",
               true},
        BadDay{"AnArray", Text(R"([{"Date":"20190309"}])"), DayLoadState::Failed, "the day file", true},
        BadDay{"NoData", Text(R"({"Sentences":[]})"), DayLoadState::Failed, "the day file has no Data", true},
        BadDay{"DataNotAList", Text(R"({"Data":"none"})"), DayLoadState::Failed, "the day file", true},
        BadDay{"NestedTooDeep", Text(std::string((1u << 20) - 64, '[')), DayLoadState::Failed,
               "the day file is not JSON", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the network at start: no blank cards without a word, but 載入中… and then the reason,
// and 重新載入 brings today.
TEST(DailyFeed, OfflineAtStartSaysSoAndRetryLoadsToday) {
    DailyScreen s;
    s.SetToday(2019, 3, 10);
    // Three polls, so that the reply is still outstanding after the two frames below and the
    // loading text can be read.
    s.http.Reply(s.DayUrl(2019, 3, 10), FakeReply{0, {}, "Could not resolve host", 3});
    s.Open();
    s.Step(2);
    EXPECT_TRUE(s.Shown("DayLoading"));
    EXPECT_EQ(s.Find("DayLoadingText").GetLabel()->text, "句子載入中…");
    s.Settle();
    s.Step();
    EXPECT_TRUE(s.Shown("DayLoadFailed"));
    EXPECT_EQ(s.Find("DayLoadFailedText").GetLabel()->text, DailyLoadView::MessageFor(DayLoadState::Offline));
    EXPECT_TRUE(s.Shown("DayLoadRetryBtn"));
    s.ServeDay(2019, 3, 10, DailyScreen::FiveSentences("Today"));
    s.Tap("DayLoadRetryBtn");
    s.Settle();
    s.Step();
    EXPECT_EQ(s.PageText(0), "Today sentence 1.");
    EXPECT_FALSE(s.Shown("DayLoadCover"));
}

TEST(DailyFeed, WhiteSpaceAroundTheReplyIsIgnored) {
    DailyScreen s;
    s.SetToday(2019, 3, 10);
    // The byte order mark stands after other white space, so trimming has to continue past it.
    // Vertical tab and form feed are not white space in JSON, so a parser given the text as it is
    // would reject the end.
    const std::string body = "\n\n \t\xEF\xBB\xBF" +
                             DailyScreen::DayFile(2019, 3, 10, DailyScreen::FiveSentences("Spaced")) +
                             "\r\n\v\f";
    s.http.Reply(s.DayUrl(2019, 3, 10), Text(body));
    s.Open();
    s.Step();
    s.Settle();
    s.Step();
    EXPECT_EQ(s.PageText(2), "Spaced sentence 3.");
}

// The pages show the day the key names: a slower reply of a day selected before is not taken
// (its download ends when the next day is selected).
TEST(DailyFeed, OnlyTheLastSelectionsReplyReachesThePages) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    // The day selected first would answer last: after six polls, against two for the day selected
    // second.
    s.ServeDay(2019, 3, 1, DailyScreen::FiveSentences("Slow"), 6);
    s.ServeDay(2019, 3, 2, DailyScreen::FiveSentences("Fast"), 2);
    s.Ctrl().changeSelectDate({2019, 3, 1});
    s.Ctrl().changeSelectDate({2019, 3, 2});
    s.Step(3);
    EXPECT_EQ(s.PageText(0), "Fast sentence 1.");
    // Thirteen frames in all, well past the six polls of the slow reply, which would have replaced
    // the pages by now.
    s.Step(10);
    EXPECT_EQ(s.PageText(0), "Fast sentence 1.");
    EXPECT_EQ(s.List().ListTextObj[0].GetLabel()->text, "Fast sentence 1.");
    EXPECT_EQ(s.http.InFlight(), 0u) << "the earlier day's download goes on";
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190302);
}

TEST(DailyFeed, ADayWithFewerSentencesFillsWhatItHas) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    auto three = DailyScreen::FiveSentences("Short");
    // Leaves sentences 1 to 3, that is pages 0 to 2; pages 3 and 4 have nothing to show.
    three.erase(three.begin() + 3, three.end());
    s.ServeDay(2019, 3, 5, three);
    s.Ctrl().changeSelectDate({2019, 3, 5});
    s.Settle();
    s.Step();
    EXPECT_EQ(s.PageText(2), "Short sentence 3.");
    EXPECT_EQ(s.PageText(3), "");
    EXPECT_EQ(s.PageText(4), "");
    EXPECT_FALSE(s.Page(4).MyData.has_value());
    // An empty page offers no translation and the list leaves the missing rows out.
    EXPECT_FALSE(s.Page(4).Mybtn->Shown());
    EXPECT_TRUE(s.Page(2).Mybtn->Shown());
    EXPECT_TRUE(s.List().ListTextObj[2].Parent()->Shown());
    EXPECT_FALSE(s.List().ListTextObj[3].Parent()->Shown());
    // The page beyond the day has no audio and nothing to practise.
    s.Slider().NowPage = 4;
    s.Step();
    EXPECT_EQ(s.Sound().AudioUrl(), "");
    EXPECT_EQ(s.Sound().NowSentenceEn, "");
    EXPECT_TRUE(s.Shown("EveryDaySpeakSoundCover"));
    EXPECT_TRUE(s.Shown("EveryDaySpeakRecordCover")) << "recording offered without a sentence";
    s.http.ClearRequests();
    s.Tap("EveryDaySpeakSound");
    s.Step(3);
    EXPECT_TRUE(s.http.Requests().empty());

    // An empty list empties every page (and says the day has none); a full day fills them again.
    s.ServeDay(2019, 3, 4, {});
    s.Ctrl().changeSelectDate({2019, 3, 4});
    s.Settle();
    s.Step();
    EXPECT_EQ(s.PageText(0), "");
    EXPECT_FALSE(s.List().ListTextObj[0].Parent()->Shown());
    EXPECT_EQ(s.Loader().LoadState, DayLoadState::NoSentences);
    // Today's reply from the opening of the screen still answers, so it needs no new setup.
    s.Ctrl().changeSelectDate({2019, 3, 10});
    s.Settle();
    s.Step();
    EXPECT_EQ(s.PageText(4), "Today sentence 5.");
    EXPECT_TRUE(s.List().ListTextObj[4].Parent()->Shown());
}

// A day file costs what its five pages show: the rest of a longer list is dropped, and a text
// longer than a minute's reading is cut at a character boundary; the log says so once per kind.
TEST(DailyFeed, ALongDayIsCutToItsPagesAndItsTextsToTheirLimit) {
    DailyScreen s;
    s.OpenOn(2019, 3, 10);
    auto seven = DailyScreen::FiveSentences("Long");
    seven.emplace_back("Long sentence 6.", "六", 6);
    seven.emplace_back("Long sentence 7.", "七", 7);
    std::string wide;
    while (wide.size() < 3000) wide += "好";  // three bytes each: 1000 is no boundary
    // The text of 1000 characters has 3000 bytes, and the five bytes put before it shift the
    // character boundaries. The two long texts are thus cut at different lengths.
    seven[1].en = "Says " + wide;
    seven[2].cht = wide;
    s.ServeDay(2019, 3, 6, seven);
    s.t->Log().TakeLines();
    s.Ctrl().changeSelectDate({2019, 3, 6});
    s.Settle();
    s.Step();
    ASSERT_EQ(s.Loader().LoadState, DayLoadState::Loaded);
    // Ends the test when there is no data, since the next lines read through both optionals.
    ASSERT_TRUE(s.Loader().nowData && s.Loader().nowData->Data);
    EXPECT_EQ(s.Loader().nowData->Data->size(), LoadEveryDaySentence::MaxSentences);
    EXPECT_EQ(s.PageText(4), "Long sentence 5.");
    const std::string en = s.Loader().Sentence(1)->TextEn.value_or("");
    const std::string cht = s.Loader().Sentence(2)->TextCht.value_or("");
    // After the five bytes of "Says ", 995 bytes remain under the limit of 1000; they hold 331
    // whole characters, or 993 bytes, so 998 are kept. Without the prefix, 333 characters make the
    // 999 bytes expected for the other text.
    EXPECT_EQ(en.size(), 5u + 995u / 3u * 3u) << "cut inside a character";
    EXPECT_EQ(en, ("Says " + wide).substr(0, en.size()));
    EXPECT_EQ(cht.size(), 999u);
    EXPECT_EQ(s.Loader().Sentence(0)->TextEn, "Long sentence 1.");
    const auto log = s.t->Log().AllLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "day file cut: kept the first 5 of 7 sentences"), log.end());
    // Both long texts share one line, which gives their number and describes only the first:
    // sentence 2, with 5 + 3000 = 3005 bytes before the cut.
    EXPECT_NE(
        std::find(log.begin(), log.end(),
                  "day file cut: 2 sentence texts longer than 1000 bytes (the first, of sentence 2, had " +
                      std::to_string(seven[1].en.size()) + ")"),
        log.end());
}

TEST(DailyFeed, WithoutTheStoreAddressTheRequestFailsQuietly) {
    DailyScreen s;
    s.SetToday(2019, 3, 10);
    s.Open();
    // Cleared between Open and the first step, because today is selected and its file requested in
    // the frames that follow. The selection itself needs no address, so the key is still set.
    SystemSetting::SentenceLinkUrl.reset();
    s.Step(3);
    s.Settle();
    EXPECT_FALSE(s.Loader().nowData.has_value());
    EXPECT_EQ(EveryDaySentenceCtrl::SelectDateInt, 20190310);
}

}  // namespace
}  // namespace quillora
