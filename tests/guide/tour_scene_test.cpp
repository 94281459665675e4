#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "guide/first_help_ctrl.hpp"
#include "guide/first_help_ui.hpp"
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
    // Each screen's tour has its own marker.
    static const char* MarkerName() {
        return GetParam() == "LessonSpeak" ? FirstHelpCtrl::LessonMarker : FirstHelpCtrl::EveryDayMarker;
    }
    std::filesystem::path Marker() { return t->Files().DataDir() / MarkerName(); }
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
    EXPECT_EQ(t->LastTapReceiver(), "FirstHelpUIObj/FirstHelpCtrlRow/FirstHelpCtrlNext");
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

// The last step tells a learner at a computer about the keys.
TEST_P(TourScene, TheLastStepNamesTheKeys) {
    Load();
    Element& steps = Find("FirstHelpStepParent");
    ASSERT_GT(steps.ChildCount(), 0u);
    Element* text = steps.Child(steps.ChildCount() - 1).Find("FirstHelpText");
    ASSERT_NE(text, nullptr);
    const std::string& words = text->GetLabel()->text;
    for (const char* key : {"鍵盤", "空白鍵", "Enter", "R ", "Esc", "F11"})
        EXPECT_NE(words.find(key), std::string::npos) << key << " in " << words;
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

// A first use, the tour ended, then started again from the system menu: it opens at its first
// step over the screen and ending it again leaves the marker as it is.
TEST_P(TourScene, TheMenuStartsTheTourAgainAfterItWasEndedWithoutWritingAgain) {
    t.RemoveTourMarker();
    Load();
    ASSERT_TRUE(TourShown());
    Tap("FirstHelpCtrlNext");
    Ctrl().EndHelp();
    t.Step();
    ASSERT_EQ(MarkerText(), " \n");
    std::ofstream(Marker(), std::ios::binary) << "kept";

    Tap("SystemMenuBtn");
    Tap("EveryDayHelpBtn");
    ASSERT_TRUE(TourShown());
    EXPECT_EQ(Ctrl().StepNum, 0);
    EXPECT_EQ(Find("FirstHelpCtrlLast").AnchoredPosition(),
              Find("FirstHelpUIObj").GetComponent<FirstHelpUI>()->HideBtnPos)
        << "the back control shows on the first step";
    const int steps = static_cast<int>(Find("FirstHelpStepParent").ChildCount());
    for (int i = 1; i < steps; ++i) Tap("FirstHelpCtrlNext");
    Tap("FirstHelpCtrlEnd");
    EXPECT_FALSE(TourShown());
    EXPECT_EQ(MarkerText(), "kept") << "the marker was written again";
}

// The first text label at or below `e`.
const Label* FirstLabel(Element& e) {
    if (const Label* label = e.GetLabel()) return label;
    for (std::size_t i = 0; i < e.ChildCount(); ++i) {
        if (const Label* label = FirstLabel(e.Child(i))) return label;
    }
    return nullptr;
}

// The steps speak the learner's language, Traditional Chinese, and call the screen's controls
// by the captions the screen shows.
TEST_P(TourScene, TheStepsAreTraditionalChineseAndNameTheControlsAsTheScreenShowsThem) {
    Load();
    Element& parent = Find("FirstHelpStepParent");
    ASSERT_GE(parent.ChildCount(), 3u);
    std::string all, last;
    for (std::size_t i = 0; i < parent.ChildCount(); ++i) {
        Element& step = parent.Child(i);
        const Label* title = step.Find("FirstHelpTitle")->GetLabel();
        const Label* body = step.Find("FirstHelpText")->GetLabel();
        ASSERT_TRUE(title && body) << i;
        EXPECT_FALSE(title->text.empty()) << i;
        EXPECT_GE(body->text.size(), 60u) << "step " << i << " explains next to nothing";
        all += title->text + "\n" + body->text + "\n";
        last = body->text;
    }
    // Characters written this way only in simplified Chinese.
    for (const char* simplified :
         {"这", "说", "练", "习", "选", "择", "单", "录", "钮", "击", "开", "时", "间",
          "动", "点", "们", "个", "会", "为", "从", "让", "还", "过", "进", "对", "页",
          "览", "听", "读", "语", "发", "统", "网", "数", "边", "给", "历"})
        EXPECT_EQ(all.find(simplified), std::string::npos) << simplified;

    std::vector<std::string> controls = {"EveryDayHelpBtn"};
    if (GetParam() == "LessonSpeak") {
        controls.insert(controls.end(), {"SetSingleUIBtn", "SetStoryUIBtn", "OptionCharactorBtn"});
    } else {
        controls.emplace_back("CallCanlendarBtn");
    }
    for (const std::string& name : controls) {
        const Label* caption = FirstLabel(Find(name));
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_NE(all.find(caption->text), std::string::npos)
            << name << " is called otherwise: " << caption->text;
    }
    // The last step tells how to end the tour, by the end control's caption.
    const Label* end = FirstLabel(Find("FirstHelpCtrlEnd"));
    ASSERT_NE(end, nullptr);
    EXPECT_NE(last.find("「" + end->text + "」"), std::string::npos) << last;
}

// A step's highlight lies over the controls it explains, wherever the screen puts them.
TEST_P(TourScene, TheStepsHighlightTheControlsTheyExplain) {
    Load();
    struct Case {
        const char* title;
        std::vector<std::string> controls;
    };
    std::vector<Case> cases = {{"系統選單", {"SystemMenuBtn"}}};
    if (GetParam() == "LessonSpeak") {
        cases.push_back({"課文音檔與影片", {"LessonAudioOpenBtn", "LessonVideoOpenBtn"}});
    } else {
        cases.push_back({"選擇日期", {"CallCanlendarBtn"}});
    }
    Element& parent = Find("FirstHelpStepParent");
    for (const Case& c : cases) {
        Element* spot = nullptr;
        for (std::size_t i = 0; i < parent.ChildCount(); ++i) {
            Element& step = parent.Child(i);
            const Label* title = step.Find("FirstHelpTitle")->GetLabel();
            if (title != nullptr && title->text == c.title) spot = step.Find("FirstHelpSpot");
        }
        ASSERT_NE(spot, nullptr) << c.title;
        const Rect area = spot->ScreenRect();
        for (const std::string& name : c.controls) {
            const Rect r = Find(name).ScreenRect();
            EXPECT_TRUE(r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w &&
                        r.y + r.h <= area.y + area.h)
                << c.title << ": " << name << " at " << r.x << "," << r.y << " outside the highlight at "
                << area.x << "," << area.y;
        }
    }
}

// 略過 (or Esc) ends the tour at any step, as its end control does: the marker is written and
// the tour stays closed on the next start.
TEST_P(TourScene, SkipAndEscEndTheTourAtAnyStep) {
    struct Case {
        bool key;
        int step;
    };
    Load();
    const int steps = static_cast<int>(Find("FirstHelpStepParent").ChildCount());
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 1}, Case{true, steps - 1}}) {
        SCOPED_TRACE(std::string(c.key ? "Esc" : "略過") + " at step " + std::to_string(c.step));
        t.RemoveTourMarker();
        Load();
        ASSERT_TRUE(TourShown());
        for (int i = 0; i < c.step; ++i) Tap("FirstHelpCtrlNext");
        ASSERT_EQ(Ctrl().StepNum, c.step);
        ASSERT_TRUE(Find("FirstHelpCtrlSkip").ActiveInTree());
        if (c.key) {
            t->Keys().Press(Key::Escape);
            t.Step(2);
        } else {
            Tap("FirstHelpCtrlSkip");
        }
        EXPECT_FALSE(TourShown());
        EXPECT_EQ(MarkerText(), " \n");
        Load();
        EXPECT_FALSE(TourShown());
    }
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// At every step the tour's controls that can be tapped lie off what the step highlights, so a
// learner sees the controls explained, and the step's card does not hide them.
TEST_P(TourScene, TheControlsLieOffWhatEachStepHighlightsAndOffItsCard) {
    t.RemoveTourMarker();
    Load();
    ASSERT_TRUE(TourShown());
    Element& parent = Find("FirstHelpStepParent");
    const int steps = static_cast<int>(parent.ChildCount());
    const Rect screen{0, 0, t->LayoutWidth(), Engine::LayoutHeight};
    for (int i = 0; i < steps; ++i) {
        if (i > 0) Tap("FirstHelpCtrlNext");
        ASSERT_EQ(Ctrl().StepNum, i);
        Element& step = parent.Child(static_cast<std::size_t>(i));
        std::vector<Rect> covered{step.Find("FirstHelpCard")->ScreenRect()};
        for (std::size_t k = 0; k < step.ChildCount(); ++k) {
            if (step.Child(k).Name() == "FirstHelpSpot") covered.push_back(step.Child(k).ScreenRect());
        }
        int onScreen = 0;
        for (const char* name :
             {"FirstHelpCtrlLast", "FirstHelpCtrlNext", "FirstHelpCtrlEnd", "FirstHelpCtrlSkip"}) {
            Element& control = Find(name);
            const Rect r = control.ScreenRect();
            if (!control.ActiveInTree() || !Overlap(r, screen)) continue;
            ++onScreen;
            for (const Rect& area : covered) {
                EXPECT_FALSE(Overlap(r, area))
                    << "step " << i << ": " << name << " at " << r.x << "," << r.y << " over " << area.x
                    << "," << area.y << " " << area.w << "x" << area.h;
            }
        }
        EXPECT_GE(onScreen, 2) << "step " << i << " has a way on and 略過";
    }
}

// Each screen's tour opens by itself until it has been ended on that screen: ending the lesson's
// leaves the daily screen's to open, and the other way round.
TEST_P(TourScene, EachScreenHasItsOwnMarker) {
    t.RemoveTourMarker();
    Load();
    ASSERT_TRUE(TourShown());
    Tap("FirstHelpCtrlSkip");
    ASSERT_TRUE(std::filesystem::exists(Marker()));
    const std::string other = GetParam() == "LessonSpeak" ? "EveryDaySpeak" : "LessonSpeak";
    const char* otherMarker =
        GetParam() == "LessonSpeak" ? FirstHelpCtrl::EveryDayMarker : FirstHelpCtrl::LessonMarker;
    EXPECT_FALSE(std::filesystem::exists(t->Files().DataDir() / otherMarker));
    t->LoadScene(other);
    t.Step(3);
    EXPECT_TRUE(TourShown()) << other << "'s tour did not open after the other screen's was ended";
    EXPECT_EQ(Ctrl().MarkerName, otherMarker);
}

INSTANTIATE_TEST_SUITE_P(MainScenes, TourScene, ::testing::Values("LessonSpeak", "EveryDaySpeak"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quillora
