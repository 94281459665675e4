/*
 * Runs the real app binary without a screen against a real services process on a local port and
 * checks what the user would see. For each test the fixture starts the services first, then the
 * test starts the app with environment variables that point at them. Control goes through JSON
 * commands: taps, drags and keys go in, frames are stepped, and a snapshot of the element tree
 * comes back for lookup by path or by name. Expected texts come from the day files fetched
 * straight from the same services, so the app is compared with what was served and not with fixed
 * sentences.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>

#include "tests/platform/http/test_server.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/headless_app.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

using nlohmann::json;
using testing::BinaryPath;
using testing::ChildProcess;
using testing::HeadlessApp;

// Starts below the tree's root element, whose own name is not part of a path, and ends in a slash
// so that PagePath can append to it.
const std::string PagesPath =
    "EveryDaySentencesRoot/SentenceSlider/SentenceSliderCore/EveryDaySentencesPageRoot/";

// Pages count from 0: PagePath(1, "Mybtn") ends in "SentenceUIObj1/SentenceCard/Mybtn", the button
// of the second sentence.
std::string PagePath(int page, const std::string& child) {
    return PagesPath + "SentenceUIObj" + std::to_string(page) + "/SentenceCard/" + child;
}

// The element at a path of names in a tree answer, or null.
const json* At(const json& root, const std::string& path) {
    // Walks down one level per name. Among siblings with the same name the first is taken, and
    // there is no going back to try another if the rest of the path fails below it. The result
    // points into `root`, so it is valid only as long as that JSON value lives unchanged.
    const json* at = &root;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const json* next = nullptr;
        if (!at->contains("children")) return nullptr;
        for (const auto& c : at->at("children")) {
            if (c.value("name", "") == part) {
                next = &c;
                break;
            }
        }
        if (next == nullptr) return nullptr;
        at = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return at;
}

// The first element of that name anywhere in the tree, or null.
const json* Named(const json& e, const std::string& name) {
    // Depth first, a parent before its children, so with duplicate names the first in tree order
    // wins. Like At, it returns a pointer into the caller's JSON.
    if (e.value("name", "") == name) return &e;
    if (!e.contains("children")) return nullptr;
    for (const auto& c : e.at("children")) {
        if (const json* found = Named(c, name)) return found;
    }
    return nullptr;
}

struct Day {
    int year, month, day;
};

// The reference services with their scorer on a free port, and the app on its daily screen.
class DailyAgainstTheServices : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        port = testing::UnusedPort();
        services = std::make_unique<ChildProcess>(
            std::vector<std::string>{BinaryPath("quillora-services"), "--listen",
                                     "127.0.0.1:" + std::to_string(port), "--data",
                                     (dir.Path() / "services").string()},
            std::map<std::string, std::string>{}, (dir.Path() / "services.log").string());
        // A fatal assertion in SetUp keeps the test body from running, so no app is started
        // against services that don't answer.
        ASSERT_TRUE(testing::WaitForPort(port, 60)) << "the services did not start";
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    // The app's environment: these services in run mode `mode`, its own data and cache.
    std::map<std::string, std::string> AppEnv(const std::string& mode) const {
        return {{"QUILLORA_API_URL", Base() + "SarvettoAPI/api/"},
                {"QUILLORA_ERS_URL", Base() + "api/"},
                {"QUILLORA_SENTENCE_URL", Base() + "dailysentence/"},
                {"QUILLORA_RUN_MODE", mode},
                {"QUILLORA_DATA_DIR", (dir.Path() / "app").string()},
                {"QUILLORA_CACHE_DIR", (dir.Path() / "cache").string()}};
    }

    // Sends `cmd` to the app and expects it done; the answer.
    static json Ok(HeadlessApp& app, const json& cmd) {
        json answer = json::parse(app.Send(cmd.dump()));
        // This check is not fatal: after a refused command the test goes on with the answer as it
        // is. An answer without "ok" fails too, since the lookup then gives null.
        EXPECT_EQ(answer["ok"], true) << cmd.dump() << " -> " << answer.dump();
        return answer;
    }

    json DayFile(Day d) {
        char path[64];
        // Month and day are padded to two digits: {2018, 5, 1} asks for
        // /dailysentence/2018/05/01.json.
        std::snprintf(path, sizeof path, "/dailysentence/%04d/%02d/%02d.json", d.year, d.month, d.day);
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Get(path);
        EXPECT_TRUE(reply && reply->status == 200) << path;
        // With no reply at all the result is an empty array, so the caller's size check ends the
        // test before a sentence is indexed.
        return reply ? json::parse(reply->body)["Data"] : json::array();
    }

    // Synthesizes `text` with the flite program into a WAV for the app's microphone. The file name
    // is fixed, so a second call in the same test overwrites the first recording.
    std::filesystem::path Speak(const std::string& text) {
        auto path = dir.Path() / "voice.wav";
        EXPECT_EQ(testing::RunProgram({"flite", "-voice", "slt", "-t", text, "-o", path.string()}), 0);
        return path;
    }

    // Members are destroyed in reverse order, so `services` goes before `dir`, which holds its
    // data and log. Keep this declaration order.
    testing::TempDir dir;
    int port = 0;
    std::unique_ptr<ChildProcess> services;
};

Day Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while Day holds the calendar's own numbers. The
    // date is in local time.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Day FifteenthOfLastMonth(Day today) {
    // January goes back to December of the year before: {2024, 1, 31} gives {2023, 12, 15}. The
    // 15th exists in every month, so no day needs adjusting.
    return today.month == 1 ? Day{today.year - 1, 12, 15} : Day{today.year, today.month - 1, 15};
}

// Goes through the daily screen in one app session, in each run mode. The steps build on each
// other: the sentence that is scored at the end is the first one of the day picked in the
// calendar, so the recording for the microphone has to be made from that day's file before the app
// starts.
TEST_P(DailyAgainstTheServices, TodaysSentencesPagesCalendarAndAScoredReading) {
    const std::string mode = GetParam();
    const Day today = Today();
    const json todays = DayFile(today);
    ASSERT_EQ(todays.size(), 5u);
    const Day other = FifteenthOfLastMonth(today);
    const json others = DayFile(other);
    ASSERT_EQ(others.size(), 5u);
    const std::string spoken = others[0]["TextEn"];

    HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", Speak(spoken).string()}, AppEnv(mode));
    auto ok = [&](const json& cmd) { return Ok(app, cmd); };
    auto tree = [&] { return ok({{"cmd", "tree"}})["root"]; };
    auto text = [](const json* e) { return e != nullptr ? e->value("text", "") : std::string("<none>"); };
    // The frames before the wait let work begun by the last command get going, so that "idle" is
    // not met too early; the frames after it let the results reach the screen.
    auto settle = [&] {
        ok({{"cmd", "step"}, {"frames", 2}});
        ok({{"cmd", "until"}, {"idle", true}});
        ok({{"cmd", "step"}, {"frames", 2}});
    };

    // Without a lesson the app opens the sentence of the day, today's five sentences.
    const json opened = ok({{"cmd", "until"}, {"name", "EveryDaySentencesRoot"}, {"max_frames", 300}});
    EXPECT_EQ(opened["scene"], "EveryDaySpeak");
    settle();
    json t = tree();
    EXPECT_EQ(text(Named(t, "SystemTitle")), "每日一句");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text(At(t, PagePath(i, "MyText"))), todays[i]["TextEn"]) << i;

    // A swipe to the left turns to the second sentence; its button shows the Chinese.
    ok({{"cmd", "drag"}, {"name", "SentenceSlider"}, {"dx", -200}, {"frames", 8}});
    // The drag leaves the finger down until this touch with no fingers; the frames that follow
    // give the slider time to come to rest before its position is read.
    ok({{"cmd", "touch"}, {"fingers", 0}});
    ok({{"cmd", "step"}, {"frames", 30}});
    t = tree();
    EXPECT_EQ((*At(t, "EveryDaySentencesRoot/SentenceSlider/SentenceSliderCore"))["pivot"][0], 1.5);
    EXPECT_EQ((*At(t, "EveryDaySentencesRoot/SentenceSlider/SentenceSliderCore"))["pos"][0], 0);
    ok({{"cmd", "tap"}, {"path", PagePath(1, "Mybtn")}});
    // At points into the temporary tree, which lives until the end of this statement; `text`
    // copies the string out before that.
    std::string chinese = text(At(tree(), PagePath(1, "MyText")));
    // The card may show the Chinese with spaces that the day file lacks, so they are dropped
    // before comparing.
    std::erase(chinese, ' ');
    EXPECT_EQ(chinese, todays[1]["TextCht"]);
    ok({{"cmd", "tap"}, {"path", PagePath(1, "Mybtn")}});
    EXPECT_EQ(text(At(tree(), PagePath(1, "MyText"))), todays[1]["TextEn"]);

    // The audio button plays the second sentence's recording.
    ok({{"cmd", "tap"}, {"name", "EveryDaySpeakSound"}});
    settle();
    EXPECT_EQ(Named(tree(), "EveryDaySpeakSound")->at("children")[0].value("picture", ""), "pause");

    // The calendar: last month, its 15th.
    ok({{"cmd", "tap"}, {"name", "CallCanlendarBtn"}});
    ok({{"cmd", "step"}, {"frames", 2}});
    static const char* months[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};
    // The calendar opens on the current month; the array counts from 0, so month 5 is months[4],
    // "五月".
    EXPECT_EQ(text(Named(tree(), "CalendarMonthObj")), months[today.month - 1]);
    // Showing last month selects its 1st; that day arrives before the 15th is picked (the
    // reply that arrives last wins).
    ok({{"cmd", "tap"}, {"name", "CalendarLastMonthBtn"}});
    settle();
    ok({{"cmd", "step"}, {"frames", 60}});
    const json picked = ok({{"cmd", "tap"}, {"name", "CalendarDaysBtn15"}});
    EXPECT_EQ(picked.value("received", ""), "CalendarUI/CalendarDaysBtnParent/CalendarDaysBtn15");
    settle();
    EXPECT_TRUE(Named(tree(), "CalendarDaysBtn15")->at("children")[0].value("shown", false));  // the mark
    ok({{"cmd", "tap"}, {"name", "closeUIBtn"}});
    t = tree();
    // The fallback in value() is the one that fails the check, here true for an element expected
    // to be hidden, so a missing field can't pass unnoticed.
    EXPECT_FALSE(Named(t, "CalendarUI")->value("shown", true));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(text(At(t, PagePath(i, "MyText"))), others[i]["TextEn"]) << i;
    // The caption must carry the picked day's year, which in January differs from today's.
    EXPECT_EQ(text(Named(t, "DayCaption")).substr(0, 4), std::to_string(other.year));

    // Record the first sentence of that day and have it scored.
    ok({{"cmd", "tap"}, {"name", "EveryDaySpeakRecord"}});
    ok({{"cmd", "step"}, {"frames", 40}});
    ok({{"cmd", "tap"}, {"name", "EveryDaySpeakRecordStart"}});
    ok({{"cmd", "step"}, {"frames", 120}});
    ok({{"cmd", "tap"}, {"name", "EveryDaySpeakRecordIng"}});
    // The frame limit is generous because the result appears only after the services have scored
    // the recording.
    ok({{"cmd", "until"}, {"name", "EveryDaySpeakRecordRusult"}, {"shown", true}, {"max_frames", 20000}});
    settle();
    t = tree();
    const std::string band = Named(t, "RecordRusultImage")->value("picture", "");
    // Two bands are accepted, so the test doesn't hang on the exact score of a synthetic voice.
    EXPECT_TRUE(band == "score_2" || band == "score_3") << band;
    // `details` and `picture` point into `t`, so `t` must not be assigned again while they are in
    // use.
    const json* details = Named(t, "RecordRusultRoot");
    const json* picture = Named(t, "RecordRusultScoreImage");
    // Only in beta mode are the details of the score on show, with a total and a picture; in
    // official mode they stay hidden and the picture has no texture.
    if (mode == "beta") {
        EXPECT_TRUE(details->value("active", false));
        EXPECT_EQ(text(Named(t, "RecordRusultScore")).rfind("Total : ", 0), 0u);
        ASSERT_TRUE(picture->at("texture").is_array());
        EXPECT_GT(picture->at("texture")[0].get<int>(), 100);
    } else {
        EXPECT_FALSE(details->value("shown", true));
        EXPECT_TRUE(picture->at("texture").is_null());
    }
    const json log = ok({{"cmd", "log"}})["lines"];
    auto logged = [&](const std::string& line) {
        // Matches a whole log line, not a part of one.
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    EXPECT_TRUE(logged("sound"));
    EXPECT_TRUE(logged("waiting"));
    EXPECT_TRUE(logged(spoken));
    ok({{"cmd", "quit"}});
    EXPECT_EQ(app.Finish(), 0);
}

// The keys on the daily screen tap what a finger would: Space the audio button, ← and → the
// pages, R the record button (opening the panel and starting) and then the stop, Esc the
// calendar's close.
TEST_P(DailyAgainstTheServices, KeysActThroughTheScreensControls) {
    HeadlessApp app(BinaryPath("quillora"), {"--mic-wav", Speak("Good morning.").string()},
                    AppEnv(GetParam()));
    auto ok = [&](const json& cmd) { return Ok(app, cmd); };
    auto key = [&](const char* name) {
        const std::string path = ok({{"cmd", "key"}, {"key", name}}).value("received", "");
        // Keeps the last name of the receiver's path. Without a slash, npos + 1 wraps to 0 and the
        // string stays whole, so a key that nothing received gives "".
        return path.substr(path.rfind('/') + 1);
    };
    ok({{"cmd", "until"}, {"name", "EveryDaySentencesRoot"}, {"max_frames", 300}});
    ok({{"cmd", "step"}, {"frames", 2}});
    ok({{"cmd", "until"}, {"idle", true}});
    ok({{"cmd", "step"}, {"frames", 2}});

    EXPECT_EQ(key("space"), "EveryDaySpeakSound");
    ok({{"cmd", "tap"}, {"name", "CallCanlendarBtn"}});
    ok({{"cmd", "step"}, {"frames", 30}});
    EXPECT_EQ(key("space"), "") << "the calendar lies over the audio button";
    EXPECT_EQ(key("r"), "") << "the calendar lies over the record button";
    EXPECT_EQ(key("escape"), "closeUIBtn");
    ok({{"cmd", "step"}, {"frames", 30}});
    EXPECT_EQ(key("right"), "SentenceSlider");
    ok({{"cmd", "step"}, {"frames", 30}});
    EXPECT_EQ(key("left"), "SentenceSlider");
    ok({{"cmd", "step"}, {"frames", 30}});
    // With the panel down R opens it and starts the recording.
    EXPECT_EQ(key("r"), "EveryDaySpeakRecord");
    // Gives the panel time to open and the recording time to start, since the next R must meet the
    // stop button.
    ok({{"cmd", "step"}, {"frames", 45}});
    EXPECT_EQ(key("right"), "") << "the pages are masked while recording";
    EXPECT_EQ(key("r"), "EveryDaySpeakRecordIng");
    ok({{"cmd", "until"}, {"name", "EveryDaySpeakRecordRusult"}, {"shown", true}, {"max_frames", 20000}});
    ok({{"cmd", "quit"}});
    EXPECT_EQ(app.Finish(), 0);

    // Read after Finish, so the output of the whole session is there, up to the exit.
    const std::string terminal = app.StandardError();
    EXPECT_EQ(testing::LinesWithoutATopic(terminal), std::vector<std::string>{}) << terminal;
    // The newlines are part of the check: the first two texts must end their line, and "scored: "
    // must begin one.
    for (const char* line : {"daily audio: tapped\n", "scoring: waiting\n", "\nscored: "})
        EXPECT_NE(terminal.find(line), std::string::npos) << line << " in\n" << terminal;
}

// Runs each TEST_P of the fixture once per mode, with the mode as the last part of the test's
// name. GoogleTest allows only letters, digits and underscores there, so a new mode's name must
// keep to them.
INSTANTIATE_TEST_SUITE_P(RunModes, DailyAgainstTheServices, ::testing::Values("official", "beta"),
                         [](const auto& info) { return info.param; });

// The menu's web page against the reference services: the address the app hands over, set up
// as make run sets it (the services' /index.asp), is a page about the app.
class MenuAgainstTheServices : public DailyAgainstTheServices {};

// A plain TEST_F on a fixture derived from the parameterized one: it runs once and has no
// parameter, so nothing here may call GetParam().
TEST_F(MenuAgainstTheServices, TheWebPageTheMenuOpensIsTheServicesPageAboutTheApp) {
    HeadlessApp app(BinaryPath("quillora"), {},
                    {{"QUILLORA_SENTENCE_URL", Base() + "dailysentence/"},
                     {"QUILLORA_WEB_URL", Base() + "index.asp"},
                     {"QUILLORA_DATA_DIR", (dir.Path() / "app").string()},
                     {"QUILLORA_CACHE_DIR", (dir.Path() / "cache").string()}});
    auto ok = [&](const json& cmd) { return Ok(app, cmd); };
    ok({{"cmd", "until"}, {"name", "SystemMenuBtn"}, {"shown", true}, {"max_frames", 600}});
    ok({{"cmd", "log"}});
    EXPECT_EQ(ok({{"cmd", "tap"}, {"name", "SystemMenuBtn"}})["received"], "SystemMenuBar/SystemMenuBtn");
    ok({{"cmd", "step"}, {"frames", 40}});
    const json tapped = ok({{"cmd", "tap"}, {"name", "SystemWebBtn"}});
    EXPECT_NE(tapped["received"].get<std::string>().find("SystemWebBtn"), std::string::npos) << tapped.dump();
    // The headless app opens no browser; it logs the address it would hand over.
    const json lines = ok({{"cmd", "log"}})["lines"];
    // The logged line must equal the configured address exactly. It is fatal because fetching the
    // page proves little if the app handed over another address.
    ASSERT_NE(std::find(lines.begin(), lines.end(), Base() + "index.asp"), lines.end()) << lines.dump();

    httplib::Client client("127.0.0.1", port);
    const auto page = client.Get("/index.asp");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("Quillora"), std::string::npos);
}

}  // namespace
}  // namespace quillora
