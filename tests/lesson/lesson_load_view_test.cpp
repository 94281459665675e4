/*
 * Opens a lesson against scripted HTTP answers and checks what the learner sees while it loads,
 * after it fails and after a retry. The answers are set before Open starts the load, and Step then
 * advances the scene until they arrive. A load takes two replies in turn, the lesson and then its
 * module, so it can fail at one or the other. The load state on the root decides which message and
 * which button appear, and the cover lies over the choices until the rows are there.
 */
#include "lesson/lesson_load_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/lesson/lesson_fixture.hpp"

namespace quillora {
namespace {

using testing::LessonScene;

const std::vector<testing::SentenceSpec> TwoSentences = {{"Hi.", "Amy", 1}, {"Bye.", "Ben", 2}};

bool Shown(LessonScene& s, const char* name) { return s.Find(name).ActiveInTree(); }

TEST(LessonLoadView, ALoadingLessonSaysSoAndItsChoicesTakeNoTaps) {
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    // The delay has to outlast the three steps before the first checks, while both replies, one
    // after the other, must fit into the 60 steps that follow.
    s.http.SetDefaultDelay(20);
    s.Open();
    s.Step(3);
    EXPECT_TRUE(Shown(s, "LessonLoading"));
    EXPECT_FALSE(Shown(s, "LessonLoadFailed"));
    // A choice made during the load lands on the cover, not on the practice kind.
    s.Tap("SetStoryUIBtn");
    // The receiver is a path, and the part after its last slash is compared. Without a slash,
    // rfind gives npos, and npos + 1 wraps to 0, so the whole string is compared.
    EXPECT_EQ(s.t->LastTapReceiver().substr(s.t->LastTapReceiver().rfind('/') + 1), "LessonLoadCover");
    EXPECT_FALSE(s.Ctrl().CtrlMode.has_value());
    s.Step(60);
    EXPECT_EQ(s.Rows().size(), 2u);
    EXPECT_FALSE(Shown(s, "LessonLoading"));
    EXPECT_FALSE(Shown(s, "LessonLoadCover"));
    s.Tap("SetStoryUIBtn");
    EXPECT_EQ(s.Ctrl().CtrlMode, PracticeMode::Story);
}

// One failing load: which request is answered badly, with what, and the state it must end in. The
// name becomes part of the test's name, so it has to be unique.
struct FailureCase {
    const char* name;
    std::string url;  // relative to the lesson service; the other request answers normally
    FakeReply reply;
    LessonLoadState state;
};

class LessonLoadFailureView : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LessonLoadFailureView, TellsTheCauseApartAndLogsItWithoutTheToken) {
    const FailureCase& c = GetParam();
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    // This has to come after Serve, which sets good answers for both requests; the later answer
    // for the same address wins.
    s.http.Reply(s.Base() + c.url, c.reply);
    s.Open("42", "secret-token");
    s.Step(10);
    EXPECT_EQ(s.Root().LoadState, c.state);
    EXPECT_FALSE(Shown(s, "LessonLoading"));
    ASSERT_TRUE(Shown(s, "LessonLoadFailed"));
    EXPECT_EQ(s.Find("LessonLoadFailedText").GetLabel()->text, LessonLoadView::MessageFor(c.state));
    // What helps: trying again, or (where only a new link would) the sentence of the day.
    const bool retry = c.state != LessonLoadState::NotSignedIn;
    EXPECT_EQ(Shown(s, "LessonLoadRetryBtn"), retry);
    EXPECT_EQ(Shown(s, "LessonLoadEveryDayBtn"), !retry);
    EXPECT_TRUE(Shown(s, "LessonLoadCover"));
    // Nothing that speaks of rows that will not come: no empty row, no hint on tapping rows.
    EXPECT_FALSE(Shown(s, "LessonSentenceObj"));
    EXPECT_FALSE(Shown(s, "LessonLineObj"));
    EXPECT_FALSE(Shown(s, "LessonIntro"));
    EXPECT_EQ(s.Find("SystemTitle").GetLabel()->text, LessonCtrl::ScreenTitle);
    const auto& log = s.t->Log().AllLines();
    // Searching back from position 0 matches at the start of a line alone. No such line would hide
    // the cause, and two would mean the failure was handled twice.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("lesson not loaded: ", 0) == 0; }),
              1);
    // The whole log is searched, not just the failure line, since the token also goes into the
    // headers of the requests.
    for (const std::string& line : log) EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Status 0 with an error text counts as Offline, 401 and 403 as NotSignedIn, 404 as NotFound and
// 500 as Failed. A 200 can fail too: a body that is not JSON gives Failed, a well-formed lesson
// with no modules NotFound. Forbidden and ServerError strike at the module request, after a good
// lesson reply.
INSTANTIATE_TEST_SUITE_P(
    Causes, LessonLoadFailureView,
    ::testing::Values(FailureCase{"Offline", "Lesson/42", FakeReply{0, {}, "Couldn't connect to server", 1},
                                  LessonLoadState::Offline},
                      FailureCase{"Unauthorised", "Lesson/42", FakeReply{401, Bytes("no"), "", 1},
                                  LessonLoadState::NotSignedIn},
                      FailureCase{"Forbidden", "LessonModule/m1", FakeReply{403, Bytes("no"), "", 1},
                                  LessonLoadState::NotSignedIn},
                      FailureCase{"UnknownLesson", "Lesson/42", FakeReply{404, Bytes("no"), "", 1},
                                  LessonLoadState::NotFound},
                      FailureCase{"ServerError", "LessonModule/m1", FakeReply{500, Bytes("oops"), "", 1},
                                  LessonLoadState::Failed},
                      FailureCase{"NotALesson", "Lesson/42", FakeReply{200, Bytes("<html>"), "", 1},
                                  LessonLoadState::Failed},
                      FailureCase{"NoModule", "Lesson/42",
                                  FakeReply{200, Bytes(LessonScene::HeaderReply({}).dump()), "", 1},
                                  LessonLoadState::NotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// A token the service no longer takes: trying again cannot help, the sentence of the day can.
TEST(LessonLoadView, NotSignedInOffersTheSentenceOfTheDay) {
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    s.http.Reply(s.Base() + "Lesson/42", FakeReply{401, Bytes("no"), "", 1});
    s.Open();
    s.Step(10);
    ASSERT_EQ(s.Root().LoadState, LessonLoadState::NotSignedIn);
    s.Tap("LessonLoadEveryDayBtn");
    s.Step(2);
    EXPECT_EQ(s.t->SceneName(), "EveryDaySpeak");
}

TEST(LessonLoadView, RetryLoadsTheLessonOnceTheServiceAnswers) {
    LessonScene s;
    s.Serve("Dialog", TwoSentences);
    s.http.ReplyError(s.Base() + "Lesson/42", "Couldn't connect to server");
    s.Open();
    s.Step(10);
    ASSERT_EQ(s.Root().LoadState, LessonLoadState::Offline);
    // Overwrites the error set above; without this the retry would meet the same failure.
    s.Serve("Dialog", TwoSentences);
    s.Tap("LessonLoadRetryBtn");
    s.Step(10);
    EXPECT_EQ(s.Root().LoadState, LessonLoadState::Loaded);
    EXPECT_EQ(s.Rows().size(), 2u);
    EXPECT_FALSE(Shown(s, "LessonLoadFailed"));
    EXPECT_FALSE(Shown(s, "LessonLoadCover"));
    // Loaded once: a second retry does nothing.
    s.Root().RetryLoad();
    s.Step(10);
    EXPECT_EQ(s.Rows().size(), 2u);
    // Two requests: the one that failed and the retry. A third would mean that RetryLoad started
    // again after the load had succeeded.
    EXPECT_EQ(s.http.RequestsTo(s.Base() + "Lesson/42").size(), 2u);
}

}  // namespace
}  // namespace quillora
