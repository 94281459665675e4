/*
 * Follows the app from launch to its first real scene, and the effect of links that arrive on the
 * way. OpenUrl stores the lesson and token in SystemLoadingCtrl and reloads the title scene, which
 * waits three seconds and then picks LessonSpeak or EveryDaySpeak by the stored lesson. Time is
 * counted in frames, 30 to the second, so the step counts decide what each test sees.
 */
#include <gtest/gtest.h>

#include "app/system_loading_ctrl.hpp"
#include "tests/app/launch_fixture.hpp"

namespace quillora {
namespace {

using testing::LaunchTest;

constexpr const char* Prefix = "quillora://open?";  // 16 characters the app never looks at

struct LinkCase {
    const char* name;
    std::optional<std::string> link;
    std::optional<std::string> lessonId;
    std::optional<std::string> token;
    bool handled;  // logged and start-up scene reloaded
};

class DeepLink : public LaunchTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(DeepLink, StoresWhatTheLinkCarries) {
    const LinkCase& c = GetParam();
    t.Step();
    scenesLoaded.clear();
    // The launch has logged and loaded scenes of its own; both records are emptied so that only
    // the link's effect is compared.
    t->Log().TakeLines();
    OpenUrl(c.link);
    t.Step();
    EXPECT_EQ(SystemLoadingCtrl::LessonID, c.lessonId);
    EXPECT_EQ(SystemLoadingCtrl::token, c.token);
    const auto lines = t->Log().TakeLines();
    if (c.handled) {
        ASSERT_EQ(lines.size(), 1u);
        // The one line is the lesson id, or blank when the link gave none.
        EXPECT_EQ(lines[0], c.lessonId.value_or(""));
        EXPECT_EQ(scenesLoaded, (std::vector<std::string>{"TitleLoading"}));
    } else {
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(scenesLoaded.empty());
    }
    // The token is a credential: whatever happened, it is not in the log.
    for (const auto& l : t->Log().AllLines()) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

std::string L(const char* rest) { return std::string(Prefix) + rest; }

INSTANTIATE_TEST_SUITE_P(
    Links, DeepLink,
    ::testing::Values(
        LinkCase{"Absent", std::nullopt, std::nullopt, std::nullopt, false},
        LinkCase{"Empty", std::string(), std::nullopt, std::nullopt, false},
        LinkCase{"ShorterThanPrefix", std::string("quillora://open"), std::nullopt, std::nullopt, false},
        LinkCase{"ExactlyThePrefix", L(""), std::nullopt, std::nullopt, true},
        LinkCase{"LessonAndToken", L("LessonId=42&token=secret"), "42", "secret", true},
        LinkCase{"OtherLetterCaseIgnored", L("lessonid=1&LessonID=2&Token=secret"), std::nullopt,
                 std::nullopt, true},
        LinkCase{"ValueCutAtSecondEquals", L("token=secret=x&LessonId=a=b"), "a", "secret", true},
        LinkCase{"PercentEncodingKept", L("LessonId=a%2Fb%20c"), "a%2Fb%20c", std::nullopt, true},
        LinkCase{"EmptyValue", L("LessonId=&token="), "", "", true},
        LinkCase{"LaterPieceWins", L("LessonId=1&&LessonId=2"), "2", std::nullopt, true},
        LinkCase{"KeyWithoutEqualsIsSkipped", L("LessonId&token=secret&LessonId=7"), "7", "secret", true},
        LinkCase{"UnknownKeysIgnored", L("foo=bar&LessonId=9"), "9", std::nullopt, true},
        LinkCase{"PrefixIsNeverRead", std::string("LessonId=1&tokenLessonId=3"), "3", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

class StartUp : public LaunchTest {};

TEST_F(StartUp, WithoutALessonOpensTheSentenceOfTheDayAfterThreeSeconds) {
    // The controller starts in frame 1; 3 s later, in frame 91, the next scene is loaded.
    t.Step(90);
    EXPECT_EQ(t->SceneName(), "TitleLoading");
    t.Step();
    EXPECT_EQ(t->SceneName(), "EveryDaySpeak");
}

TEST_F(StartUp, ShowsTheVersionAndAsksForTheMicrophoneOnlyWhenMissing) {
    t.Step();
    Element* version = t->Root().Find("AppVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetLabel()->text, "v" + Engine::AppVersion());
    EXPECT_TRUE(permissions.requests.empty());  // granted here
}

class StartUpWithoutPermission : public LaunchTest {
protected:
    StartUpWithoutPermission() : LaunchTest(false) {}
};

// The link reloads the title scene, and that second start asks again, hence two requests. The
// refusal does not hold up the move to the lesson.
TEST_F(StartUpWithoutPermission, AsksAgainOnEveryStartUpAndStillMovesOn) {
    t.Step();
    EXPECT_EQ(permissions.requests, (std::vector<std::string>{"android.permission.RECORD_AUDIO"}));
    OpenUrl(std::string(Prefix) + "LessonId=5");
    t.Step(95);
    EXPECT_EQ(permissions.requests.size(), 2u);
    EXPECT_EQ(t->SceneName(), "LessonSpeak");
}

TEST_F(StartUp, ALinkOpensTheLessonAndATokenOnlyLinkKeepsIt) {
    OpenUrl(L("LessonId=42&token=t"));
    // 92 frames cover the reload caused by the link and the 91 that a plain start takes.
    t.Step(92);
    EXPECT_EQ(t->SceneName(), "LessonSpeak");
    // Sent while the lesson scene is showing, so the receiver must still be reachable there. The
    // link names no lesson, and 42 has to survive the restart.
    OpenUrl(L("token=u"));
    t.Step(92);
    EXPECT_EQ(SystemLoadingCtrl::LessonID, "42");
    EXPECT_EQ(SystemLoadingCtrl::token, "u");
    EXPECT_EQ(t->SceneName(), "LessonSpeak");
}

// The empty id replaces 42 instead of being skipped, and the choice treats it like no lesson at
// all.
TEST_F(StartUp, AnEmptyLessonIdLeadsToTheSentenceOfTheDay) {
    OpenUrl(L("LessonId=42"));
    t.Step(10);
    OpenUrl(L("LessonId="));
    t.Step(92);
    EXPECT_EQ(t->SceneName(), "EveryDaySpeak");
}

TEST_F(StartUp, ASecondLinkDuringTheWaitRestartsIt) {
    t.Step(60);
    OpenUrl(L("LessonId=8"));
    t.Step(60);  // 4 s since start, 2 s since the link
    // Frame 120 is past the 91 of the first wait, so still being here shows that the old wait was
    // dropped.
    EXPECT_EQ(t->SceneName(), "TitleLoading");
    t.Step(32);
    EXPECT_EQ(t->SceneName(), "LessonSpeak");
}

TEST_F(StartUp, TheChoiceReadsTheLessonAtTheEndOfTheWait) {
    t.Step(30);
    // Written directly, as another part of the app could: no restart, but the choice sees it.
    SystemLoadingCtrl::LessonID = "x";
    // 30 + 61 = 91, the frame in which an undisturbed start moves on, so the direct write did not
    // delay it.
    t.Step(61);
    EXPECT_EQ(t->SceneName(), "LessonSpeak");
}

}  // namespace
}  // namespace quillora
