#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "guide/first_help_ctrl.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/fake_http.hpp"
#include "scenes/scenes.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

// A main scene on a test engine whose download facility reads local files for real, as the
// tour reads its marker.
class TourScene : public ::testing::TestWithParam<std::string> {
protected:
    TourScene() : t(Services()) {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
        t->AddPollHook([this] { http.Poll(); });
        RegisterScenes(*t);
    }
    ~TourScene() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &http;
        return s;
    }
    void Load() {
        t->LoadScene(GetParam());
        t.Step(3);
    }
    std::filesystem::path Marker() { return t->Files().DataDir() / "first.txt"; }
    std::string MarkerText() {
        std::ifstream in(Marker(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Element& Find(const std::string& name) {
        Element* e = t->Root().Find(name);
        if (e == nullptr) throw std::runtime_error("no element " + name);
        return *e;
    }
    FirstHelpCtrl& Ctrl() { return *Find("FirstHelpCtrl").GetComponent<FirstHelpCtrl>(); }
    bool TourShown() { return Find("FirstHelpUIObj").ActiveInTree(); }
    // A tap at the element's centre through hit testing, then the slides settle.
    void Tap(const std::string& name) {
        const Rect r = Find(name).ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step(40);
    }

    FakeHttp http;
    testing::TestEngine t;
};

TEST_P(TourScene, AFirstStartOpensTheTourAndEndingItWritesTheMarker) {
    t.RemoveTourMarker();
    Load();
    ASSERT_TRUE(TourShown());
    EXPECT_EQ(Ctrl().StepNum, 0);
    EXPECT_FALSE(Ctrl().isSave);
    // The tour lies over the screen: a tap beside its controls goes to nothing beneath.
    t->Input().Tap({t->LayoutWidth() / 2, 640});
    t.Step();
    EXPECT_EQ(t->LastTapReceiver(), "FirstHelpUIObj");

    EXPECT_FALSE(Find("FirstHelpCtrlEnd").Shown());
    const int steps = static_cast<int>(Find("FirstHelpStepParent").ChildCount());
    ASSERT_GE(steps, 2);
    for (int i = 1; i < steps; ++i) {
        Tap("FirstHelpCtrlNext");
        EXPECT_EQ(Ctrl().StepNum, i);
    }
    // The last step brings out the end control; nothing is written before it is used.
    ASSERT_TRUE(Find("FirstHelpCtrlEnd").ActiveInTree());
    EXPECT_FALSE(std::filesystem::exists(Marker()));
    Tap("FirstHelpCtrlEnd");
    EXPECT_FALSE(TourShown());
    EXPECT_EQ(MarkerText(), " \n");

    Load();
    EXPECT_FALSE(TourShown());
    EXPECT_TRUE(Ctrl().isSave);
}

// The keys walk the tour through its own controls, and nothing beneath it takes them.
TEST_P(TourScene, KeysWalkTheTourAndEndIt) {
    t.RemoveTourMarker();
    Load();
    ASSERT_TRUE(TourShown());
    auto press = [&](Key key) {
        t->Keys().Press(key);
        t.Step(40);
    };
    const int steps = static_cast<int>(Find("FirstHelpStepParent").ChildCount());
    ASSERT_GE(steps, 3);
    press(Key::Down);
    EXPECT_EQ(Ctrl().StepNum, 1);
    EXPECT_EQ(t->LastTapReceiver(), "FirstHelpUIObj/FirstHelpCtrlNext");
    press(Key::Up);
    EXPECT_EQ(Ctrl().StepNum, 0);
    press(Key::R);
    EXPECT_EQ(Ctrl().StepNum, 0) << "R has no control on the tour; what lies beneath is covered";
    for (int i = 1; i < steps; ++i) press(i % 2 == 0 ? Key::Space : Key::Enter);
    EXPECT_EQ(Ctrl().StepNum, steps - 1);
    ASSERT_TRUE(Find("FirstHelpCtrlEnd").ActiveInTree());
    press(Key::Enter);
    EXPECT_FALSE(TourShown());
    EXPECT_EQ(MarkerText(), " \n");
}

TEST_P(TourScene, LeavingBeforeTheEndWritesNothingAndTheTourComesBack) {
    t.RemoveTourMarker();
    Load();
    Tap("FirstHelpCtrlNext");
    Load();
    EXPECT_FALSE(std::filesystem::exists(Marker()));
    EXPECT_TRUE(TourShown());
    EXPECT_EQ(Ctrl().StepNum, 0);
}

TEST_P(TourScene, AnEmptyMarkerCountsAndOpeningAgainWritesNothing) {
    t.RemoveTourMarker();
    std::ofstream(Marker()).close();
    Load();
    EXPECT_FALSE(TourShown());
    Ctrl().ActiveHelp();
    t.Step(40);
    EXPECT_TRUE(TourShown());
    Ctrl().EndHelp();
    t.Step();
    EXPECT_FALSE(TourShown());
    EXPECT_EQ(MarkerText(), "") << "the marker was written again";
}

TEST_P(TourScene, AMarkerThatCannotBeWrittenShowsTheTourAgainNextTime) {
    t.RemoveTourMarker();
    std::filesystem::create_directory(Marker());
    Load();
    ASSERT_TRUE(TourShown()) << "what cannot be read counts as no marker";
    Ctrl().EndHelp();
    t.Step();
    EXPECT_FALSE(TourShown());
    Load();
    EXPECT_TRUE(TourShown());
}

INSTANTIATE_TEST_SUITE_P(MainScenes, TourScene, ::testing::Values("LessonSpeak", "EveryDaySpeak"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quillora
