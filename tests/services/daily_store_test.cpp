// The daily sentence store: a day file for every day from 2018-05-01 to today, the same
// five sentences for the same day, and 404 outside that range.
#include "services/daily_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/services/service_fixture.hpp"

#if defined(QUILLORA_HAVE_APP_RECORDS)
#include "daily/daily_records.hpp"
#include "platform/json/json_record.hpp"
#endif

namespace quillora::services::testing {
namespace {

using Json = nlohmann::json;

// A fixed today keeps the end of the range still: this leap day is the last day served and
// 2024-03-01 the first one refused.
const CivilDate kToday{2024, 2, 29};

// Only the English text differs between entries, so the tests tell sentences apart by textEn; the
// translation is the same throughout.
DailyStore Pool(int size) {
    std::vector<PoolSentence> pool;
    for (int i = 0; i < size; ++i) pool.push_back({"Sentence " + std::to_string(i) + ".", "句子"});
    return DailyStore(std::move(pool));
}

TEST(DailyStore, EveryDayInRangeHasFiveDifferentSentencesNumberedOneToFive) {
    const auto store = Pool(7);  // a small pool makes a repeat within a day likely if allowed
    // The dates include both ends of the range, since the first day and today itself count as
    // inside, as well as a year's end and an earlier leap day.
    for (CivilDate date :
         {CivilDate{2018, 5, 1}, CivilDate{2019, 12, 31}, CivilDate{2020, 2, 29}, CivilDate{2024, 2, 29}}) {
        const auto day = store.Day(date, kToday);
        ASSERT_TRUE(day);
        ASSERT_EQ(day->size(), 5u);
        std::set<std::string> texts;
        for (std::size_t i = 0; i < day->size(); ++i) {
            // Numbers start at 1 while the index starts at 0. They matter outside the store too,
            // because the audio address is built from them.
            EXPECT_EQ((*day)[i].no, static_cast<int>(i) + 1);
            EXPECT_EQ((*day)[i].date, std::to_string(DateKey(date)));
            texts.insert((*day)[i].textEn);
        }
        // The set drops repeats, so a sentence chosen twice would leave fewer than five.
        EXPECT_EQ(texts.size(), 5u);
    }
}

TEST(DailyStore, DaysOutsideTheRangeOrNotOnTheCalendarHaveNone) {
    const auto store = Pool(10);
    // The first four lie just or well outside the range. The others fall between its ends but
    // don't exist, such as 29 February 2019 or month 13, so comparing against the two ends is not
    // enough to refuse them.
    for (CivilDate date : {CivilDate{2018, 4, 30}, CivilDate{2017, 5, 1}, CivilDate{2024, 3, 1},
                           CivilDate{2025, 1, 1}, CivilDate{2019, 2, 29}, CivilDate{2023, 4, 31},
                           CivilDate{2023, 13, 1}, CivilDate{2023, 0, 10}, CivilDate{2023, 1, 0}}) {
        EXPECT_FALSE(store.Day(date, kToday)) << DateKey(date);
    }
}

TEST(DailyStore, TheChoiceDependsOnTheDayOnly) {
    const auto store = Pool(66);
    const auto a = store.Day({2021, 7, 14}, kToday);
    // Today only limits which days are served. If it affected the choice, a day's sentences would
    // change after learners had seen them.
    const auto b = Pool(66).Day({2021, 7, 14}, {2030, 1, 1});  // another store, a later today
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 5; ++i) EXPECT_EQ((*a)[i].textEn, (*b)[i].textEn);
    // Over a month, days differ: the pool is used, not one fixed set.
    std::set<std::string> firsts;
    // The choice is fixed by the date, so this count is the same on every run and can't fail by
    // chance.
    for (int d = 1; d <= 30; ++d) firsts.insert(store.Day({2021, 6, d}, kToday)->front().textEn);
    EXPECT_GT(firsts.size(), 15u);
}

TEST(DailyStore, AFileWithoutATabIsRefused) {
    const auto dir = MakeTempDir();
    const auto file = dir / "sentences.tsv";
    {
        // The inner block closes the stream, which flushes the text to disk before Load reads it.
        std::ofstream out(file);
        out << "# comment\nGood morning.\t早安。\nNo translation here\n";
    }
    std::string error;
    EXPECT_FALSE(DailyStore::Load(file, &error));
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

class DailyRoutesTest : public ServiceTest {
protected:
    // Keeps the base fixture's options and replaces only the clock, so the routes have the same
    // last day as the store tests.
    ServerOptions Options() override {
        auto options = ServiceTest::Options();
        options.today = [] { return kToday; };
        return options;
    }
};

TEST_F(DailyRoutesTest, DayFileHasTheFormatTheAppReads) {
    auto client = Service().Client();
    const auto res = client.Get("/dailysentence/2018/05/01.json", {{"X-HTTP-Method-Override", "GET"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const auto file = Json::parse(res->body);
    ASSERT_EQ(file["Data"].size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& sentence = file["Data"][i];
        EXPECT_EQ(sentence["Date"], "20180501");
        // No is a JSON number, whereas Date is a string of eight digits.
        EXPECT_EQ(sentence["No"], i + 1);
        EXPECT_TRUE(sentence["TextEn"].is_string());
        EXPECT_TRUE(sentence["TextCht"].is_string());
    }
    // Same day, same file.
    const auto again = client.Get("/dailysentence/2018/05/01.json");
    ASSERT_TRUE(again);
    // The second request leaves out the override header, so equal bodies also show that the header
    // makes no difference to a GET.
    EXPECT_EQ(again->body, res->body);
}

#if defined(QUILLORA_HAVE_APP_RECORDS)
TEST_F(DailyRoutesTest, DayFileParsesIntoTheAppsRecordsAndEachSentenceHasAudio) {
    auto client = Service().Client();
    const auto res = client.Get("/dailysentence/2024/02/29.json", {{"X-HTTP-Method-Override", "GET"}});
    ASSERT_TRUE(res);
    AllSentence all;
    std::string error;
    ASSERT_TRUE(ReadJson(res->body, all, &error)) << error;
    ASSERT_TRUE(all.Data);
    ASSERT_EQ(all.Data->size(), 5u);
    for (const auto& s : *all.Data) {
        // These fields are optional in the app's record, so they are checked before being
        // dereferenced below.
        ASSERT_TRUE(s.Date && s.TextEn && s.TextCht);
        EXPECT_EQ(*s.Date, "20240229");
        // The address the app builds: yyyy/MM/dd_No.mp3 from Date and No.
        const std::string path = "/dailysentence/" + s.Date->substr(0, 4) + "/" + s.Date->substr(4, 2) + "/" +
                                 s.Date->substr(6, 2) + "_" + std::to_string(s.No) + ".mp3";
        // For Date 20240229 and No 1 the path is /dailysentence/2024/02/29_1.mp3.
        const auto audio = client.Get(path, {{"X-HTTP-Method-Override", "GET"}});
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->status, 200) << path;
        EXPECT_EQ(audio->get_header_value("Content-Type"), "audio/mpeg");
    }
}
#endif

TEST_F(DailyRoutesTest, AddressesOutsideTheStoreAre404) {
    auto client = Service().Client();
    // Besides days out of range, the paths must match exactly: two-digit months and days, a
    // four-digit year, a lower-case extension and nothing after it. Audio numbers run from 1 to 5
    // without a leading zero, so _0, _6 and _03 all fail.
    for (const std::string path :
         {"/dailysentence/2018/04/30.json", "/dailysentence/2024/03/01.json",
          "/dailysentence/2023/02/29.json", "/dailysentence/2019/3/07.json", "/dailysentence/2019/03/7.json",
          "/dailysentence/19/03/07.json", "/dailysentence/2019/03/07.JSON", "/dailysentence/2019/03/07",
          "/dailysentence/", "/dailysentence/2019/03/07_0.mp3", "/dailysentence/2019/03/07_6.mp3",
          "/dailysentence/2019/03/07_03.mp3", "/dailysentence/2019/03/07_1.wav",
          "/dailysentence/2018/04/30_1.mp3", "/dailysentence/2019/03/07.json/x"}) {
        const auto res = client.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
}

}  // namespace
}  // namespace quillora::services::testing
