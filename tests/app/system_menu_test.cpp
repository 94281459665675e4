/*
 * Tests the system menu at two levels. The Menu struct wires a SystemUI by hand to bare elements,
 * so that its methods can be called directly and its state read frame by frame; MenuInScenes taps
 * the same controls in the real scenes. Between them they cover the slide, the touches that close
 * the menu, the hints, the quit question, the web link, the notices and the guided tour. The
 * lesson id and the environment are shared by the whole process, so tests that change them put
 * them back.
 */
#include "app/system_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/endpoints.hpp"
#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "app/system_ui.hpp"
#include "guide/first_help_ctrl.hpp"
#include "guide/help_tour.hpp"
#include "platform/core/engine.hpp"
#include "tests/lesson/lesson_fixture.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

// The closed place has the greater y of the two, which the mid-slide checks below rely on.
const Vec2 Open = SystemUI::OpenPos, Closed = SystemUI::ClosedPos;

// The menu on its own: a SystemUI with its title, its panel, the lesson-mode control, the hint
// panels, the quit panel and the guided tour (closed: its marker exists), as a scene wires them.
struct Menu {
    // With no arguments this is a run without a lesson. Both parameters must be in place before
    // the first frame at the end of the constructor, as the tests look at the lesson control and
    // the notice straight after it.
    explicit Menu(std::optional<std::string> lessonId = std::nullopt, std::string noSound = "")
        : t(Services(std::move(noSound))) {
        // The lesson id is static, so what an earlier test left is cleared before this menu's own
        // is set.
        SystemLoadingCtrl::ResetForTests();
        SystemLoadingCtrl::LessonID = std::move(lessonId);
        Element& root = t->Root();
        ui = &root.AddChild("SystemUI").AddComponent<SystemUI>();
        ui->SystemTitle = root.AddChild("SystemTitle");
        ui->SystemMenu = root.AddChild("SystemMenu");
        ui->SystemMenu->SetAnchoredPosition(Closed);
        ui->LessonModeBtn = root.AddChild("LessonModeBtn");
        // The loop goes over pointers to the SystemUI's own reference fields, so each assignment
        // fills the field itself and not a copy. All three panels share the name Hint and are told
        // apart by field alone.
        for (OptionalRef<Element>* hint :
             {&ui->LessonHintStroy, &ui->LessonHintSingle, &ui->LessonHintConversation}) {
            *hint = &root.AddChild("Hint");
            (*hint)->Hide();
        }
        ui->AppQuit = root.AddChild("AppQuit");
        ui->AppQuit->Hide();
        // The tour has to exist before the menu's help request can be connected to it. A SystemUI
        // that reaches its first frame without this connection reports a wiring fault.
        help = &BuildHelpTour(root, MainScene::EveryDay).ctrl;
        ui->MyHelpCtrl.Connect(*help, &FirstHelpCtrl::ActiveHelp);
        BuildSystemNotice(root, *ui);
        // The first frame comes last, after all the references are set, because missing ones are
        // reported by then.
        t.Step();
    }
    ~Menu() { SystemLoadingCtrl::ResetForTests(); }
    EngineServices Services(std::string noSound) {
        EngineServices s;
        s.urlOpener = &opener;
        s.noSoundOutput = std::move(noSound);
        return s;
    }
    // Frames with that many fingers resting on the screen, one entry per frame.
    void Touches(const std::vector<int>& perFrame) {
        for (int fingers : perFrame) {
            t->Input().SetRestingFingers(fingers);
            t.Step();
        }
        // No frame runs after this reset, so the menu has not yet seen the lift when the caller
        // checks it. That is why a touch case ending in 1 still describes a finger that is down.
        t->Input().SetRestingFingers(0);
    }
    Vec2 MenuPos() const { return ui->SystemMenu->AnchoredPosition(); }

    // The opener is declared before the engine because Services() passes its address while t is
    // being constructed. It records addresses instead of opening a browser.
    RecordingUrlOpener opener;
    testing::TestEngine t;
    SystemUI* ui;
    FirstHelpCtrl* help;
};

struct TouchCase {
    const char* name;
    std::vector<int> touches;  // fingers per frame while the menu is open
    bool stillOpen;
};

class TouchRule : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchRule, ClosesTheMenuOnlyAfterTwoFramesOfTouches) {
    Menu m;
    // Opened by a direct call and not by a tap, so the frames listed in the case are the only
    // touches the menu sees.
    m.ui->CtrlMenu();
    m.Touches(GetParam().touches);
    EXPECT_EQ(m.ui->isSystemMenu, GetParam().stillOpen);
}

// Taken together, the cases show that a frame with touches counts once, however many fingers are
// down, and that the menu closes on a frame without fingers once two have been counted. So {1, 1,
// 0} and {1, 0, 1, 0} close it, {2, 0, 0} has counted just one, and {1, 1, 1, 1} has the count but
// no lift.
INSTANTIATE_TEST_SUITE_P(Menu, TouchRule,
                         ::testing::Values(TouchCase{"NoTouch", {0, 0, 0}, true},
                                           TouchCase{"OneOneFrameTouch", {1, 0, 0, 0}, true},
                                           TouchCase{"ATwoFrameTouchOnceLifted", {1, 1, 0}, false},
                                           TouchCase{"ATwoFrameTouchStillDown", {1, 1, 1, 1}, true},
                                           TouchCase{"TwoOneFrameTouches", {1, 0, 1, 0}, false},
                                           TouchCase{"TwoFingersForOneFrame", {2, 0, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemMenu, TouchesWhileClosedAreNeverCounted) {
    Menu m;
    m.Touches({1, 1, 1});
    m.ui->CtrlMenu();  // the tap that opens it, lifted by now
    m.Touches({0});
    EXPECT_TRUE(m.ui->isSystemMenu);
    EXPECT_EQ(m.ui->clickCount, 0);
    // One touched frame and a lift are one short of closing the menu. Had any of the three frames
    // before the opening been kept, the count would reach two here and the menu would close.
    m.Touches({1, 0});
    EXPECT_TRUE(m.ui->isSystemMenu) << "touches before the menu opened were counted";
}

TEST(SystemMenu, SlidesInAndOutAndClosingWhileOpeningRestartsFromTheOpenPlace) {
    Menu m;
    EXPECT_FALSE(m.ui->isSystemMenu);
    m.ui->CtrlMenu();
    // The call flips the state at once, but the panel moves with the frames, so right after it the
    // panel is still at its old place.
    EXPECT_EQ(m.MenuPos(), Closed);
    m.t.Step(40);
    EXPECT_EQ(m.MenuPos(), Open);
    m.ui->CtrlMenu();
    m.t.Step(40);
    EXPECT_EQ(m.MenuPos(), Closed);

    m.ui->CtrlMenu();
    // Two frames leave the panel partway, and the two assertions after this make sure of it;
    // otherwise the jump checked below would prove nothing.
    m.t.Step(2);
    ASSERT_GT(m.MenuPos().y, Open.y);
    ASSERT_LT(m.MenuPos().y, Closed.y);
    m.ui->CtrlMenu();
    // Checked before any further frame: the closing call itself puts the panel at the open place,
    // and the slide out runs from there.
    EXPECT_EQ(m.MenuPos(), Open) << "a close while opening starts from the open place";
    m.t.Step(40);
    EXPECT_EQ(m.MenuPos(), Closed);
    EXPECT_FALSE(m.ui->isSystemMenu);
}

TEST(SystemMenu, TheLessonControlHidesWithoutALessonFromTheFirstFrameOn) {
    // No id and an empty id both count as having no lesson.
    for (const std::optional<std::string>& id :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        Menu m(id);
        EXPECT_FALSE(m.ui->LessonModeBtn->Shown());
        // Shown by hand, the control is hidden again by the next frame, so the rule is applied
        // while the screen runs and not just once at the start.
        m.ui->LessonModeBtn->Show();
        m.t.Step();
        EXPECT_FALSE(m.ui->LessonModeBtn->Shown());
    }
    Menu withLesson("42");
    withLesson.t.Step(5);
    EXPECT_TRUE(withLesson.ui->LessonModeBtn->Shown());
}

struct HintCase {
    const char* name;
    const char* mode;
    int shown;  // 0 follow-reading, 1 single, 2 role-play, -1 none
};

class Hints : public ::testing::TestWithParam<HintCase> {};

TEST_P(Hints, EachPracticeKindHasItsOwnAndOtherTextsNone) {
    Menu m;
    m.ui->OpenHint(GetParam().mode);
    // The order of this array gives HintCase::shown its meaning. With -1 no index matches, so all
    // three panels must stay hidden.
    const Element* panels[] = {m.ui->LessonHintStroy, m.ui->LessonHintSingle, m.ui->LessonHintConversation};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->Shown(), i == GetParam().shown) << i;
}

// The names are matched exactly: "story" in lower case opens nothing, and neither does "Dialog",
// which is a lesson type and not a practice kind.
INSTANTIATE_TEST_SUITE_P(Menu, Hints,
                         ::testing::Values(HintCase{"Story", "Story", 0}, HintCase{"Single", "Single", 1},
                                           HintCase{"Conversation", "Conversation", 2},
                                           HintCase{"LowerCaseStory", "story", -1}, HintCase{"Empty", "", -1},
                                           HintCase{"LessonType", "Dialog", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SystemMenu, CloseHintHidesThePanelItIsGiven) {
    Menu m;
    m.ui->OpenHint("Single");
    m.ui->OpenHint("Story");
    // The panel to hide is the one passed in, not the one opened last, so the Story hint stays.
    m.ui->CloseHint(m.ui->LessonHintSingle);
    EXPECT_FALSE(m.ui->LessonHintSingle->Shown());
    EXPECT_TRUE(m.ui->LessonHintStroy->Shown());
    // Null is accepted and ignored; returning without a crash is the whole check.
    m.ui->CloseHint(nullptr);
}

TEST(SystemMenu, CancellingTheQuitChangesNothingAndConfirmingQuitsAtOnce) {
    Menu m;
    m.ui->BackWeb();
    EXPECT_TRUE(m.ui->AppQuit->Shown());
    m.ui->BackCancel();
    m.t.Step();
    EXPECT_FALSE(m.ui->AppQuit->Shown());
    EXPECT_FALSE(m.t->QuitRequested());
    EXPECT_FALSE(m.ui->isSystemMenu);
    EXPECT_EQ(m.MenuPos(), Closed);
    m.ui->BackWeb();
    // There is deliberately no Step between this call and the check, so a quit put off to the next
    // frame would fail.
    m.ui->BackCheck();
    EXPECT_TRUE(m.t->QuitRequested()) << "the app must end without waiting for a frame";
}

TEST(SystemMenu, TheWebPageIsTheConfiguredAddressAndOnlyAWebAddressOpens) {
    const char* saved = std::getenv("QUILLORA_WEB_URL");
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv or unsetenv has changed the variable.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    // With the variable unset, the address comes from the build's own endpoints, which the first
    // check compares against.
    unsetenv("QUILLORA_WEB_URL");
    {
        Menu m;
        m.ui->LinkToOfficial();
        ASSERT_EQ(m.opener.opened.size(), 1u);
        EXPECT_EQ(m.opener.opened[0], Endpoints::FromBuild().webUrl);
        EXPECT_NE(m.opener.opened[0].find("/index.asp"), std::string::npos);
        // A local file, a script, something shaped like a command-line option and an address
        // without a scheme: none may reach the opener, so the count stays at the 1 from the first
        // call.
        for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", "index.asp"}) {
            setenv("QUILLORA_WEB_URL", refused, 1);
            m.ui->LinkToOfficial();
        }
        EXPECT_EQ(m.opener.opened.size(), 1u) << "an address other than http(s) was opened";
        // The variable is read at each call, so the same menu picks up the new address without
        // being rebuilt.
        setenv("QUILLORA_WEB_URL", "https://example.org/app/index.asp", 1);
        m.ui->LinkToOfficial();
        EXPECT_EQ(m.opener.opened.back(), "https://example.org/app/index.asp");
    }
    // The environment belongs to the whole process, so the earlier value is restored, or the
    // variable removed again if there was none, before other tests run.
    if (before) {
        setenv("QUILLORA_WEB_URL", before->c_str(), 1);
    } else {
        unsetenv("QUILLORA_WEB_URL");
    }
}

// A web page that does not open says so on the screen for a while and names the cause in the
// log; one that opens says nothing on the screen.
TEST(SystemMenu, AWebPageThatCannotOpenSaysSoAndTheLogSaysWhy) {
    const char* saved = std::getenv("QUILLORA_WEB_URL");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        const char* address;
        bool opens;
    };
    for (const Case c :
         {Case{"https://example.org/app/index.asp", true}, Case{"file:///etc/passwd", false}}) {
        SCOPED_TRACE(c.address);
        setenv("QUILLORA_WEB_URL", c.address, 1);
        // Each address gets a new menu and engine, so the notice and the log lines of one case
        // cannot satisfy the checks of the other.
        Menu m;
        m.ui->LinkToOfficial();
        m.t.Step();
        Element& notice = *m.ui->SystemNotice;
        EXPECT_EQ(notice.ActiveInTree(), !c.opens);
        const std::vector<std::string> lines = m.t->Log().AllLines();
        // std::find compares whole lines, so the cause has to stand on a log line of its own, with
        // nothing before or after it.
        const bool causeLogged =
            std::find(lines.begin(), lines.end(), "not an http or https address") != lines.end();
        EXPECT_EQ(causeLogged, !c.opens);
        if (c.opens) continue;
        EXPECT_EQ(notice.Find("Text")->GetLabel()->text, SystemUI::WebPageFailed);
        // Runs frames of a thirtieth of a second for the notice's full time plus 10 more, a third
        // of a second of slack, after which it must be gone.
        m.t.Step(static_cast<int>(SystemUI::NoticeSeconds * 30) + 10, 1.0f / 30);
        EXPECT_FALSE(notice.ActiveInTree()) << "the notice stays";
    }
    if (before) {
        setenv("QUILLORA_WEB_URL", before->c_str(), 1);
    } else {
        unsetenv("QUILLORA_WEB_URL");
    }
}

// Without a sound output the first screen says so once; a later screen of the same run does not
// say it again, and a machine with sound hears nothing of it.
TEST(SystemMenu, NoSoundOutputIsToldOnceARun) {
    Menu quiet(std::nullopt, "no audio device");
    ASSERT_TRUE(quiet.ui->SystemNotice->ActiveInTree());
    EXPECT_EQ(quiet.ui->SystemNotice->Find("Text")->GetLabel()->text, SystemUI::NoSound);
    // The next screen of the run: a menu of its own on the same engine.
    auto& again = quiet.t->Root().AddChild("SystemUI").AddComponent<SystemUI>();
    // This second menu is wired by hand because another Menu would bring its own engine. It shares
    // the first one's tour, which is enough to satisfy its help connection.
    again.SystemTitle = quiet.t->Root().AddChild("SystemTitle");
    again.SystemMenu = quiet.t->Root().AddChild("SystemMenu");
    again.LessonModeBtn = quiet.t->Root().AddChild("LessonModeBtn");
    again.AppQuit = quiet.t->Root().AddChild("AppQuit");
    again.MyHelpCtrl.Connect(*quiet.help, &FirstHelpCtrl::ActiveHelp);
    BuildSystemNotice(quiet.t->Root(), again);
    quiet.t.Step();
    EXPECT_FALSE(again.SystemNotice->ActiveInTree()) << "told twice";

    Menu sounding;
    EXPECT_FALSE(sounding.ui->SystemNotice->ActiveInTree());
}

TEST(SystemMenu, TheTourStartsAgainFromItsFirstStep) {
    Menu m;
    // Any step other than the first will do; it makes the 0 below evidence of a restart and not of
    // a tour that never moved.
    m.help->StepNum = 2;
    m.ui->EveryDayHelp();
    EXPECT_TRUE(m.help->FirstHelpUIObj->Shown());
    EXPECT_EQ(m.help->StepNum, 0);
}

TEST(SystemMenu, AMenuWhoseTourRequestNobodyHearsIsAWiringFault) {
    // Uses a bare engine because Menu always connects the tour, the very link that has to be
    // missing here. The handler collects the faults so that their text can be examined.
    testing::TestEngine t;
    std::vector<std::string> faults;
    t->SetWiringFault([&faults](const std::string& what) { faults.push_back(what); });
    Element& root = t->Root();
    auto& ui = root.AddChild("SystemUI").AddComponent<SystemUI>();
    ui.SystemTitle = root.AddChild("SystemTitle");
    ui.SystemMenu = root.AddChild("SystemMenu");
    ui.LessonModeBtn = root.AddChild("LessonModeBtn");
    ui.AppQuit = root.AddChild("AppQuit");
    t.Step();
    // An assertion and not an expectation, since the checks that follow read faults[0]. Exactly
    // one fault also shows that the four references set above satisfied the menu.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("SystemUI on Root/SystemUI has no MyHelpCtrl"), std::string::npos) << faults[0];
    // The controls nothing reads and the hints of a scene without practice kinds may be left out.
    EXPECT_EQ(faults[0].find("SystemMenuBtn"), std::string::npos) << faults[0];
    EXPECT_EQ(faults[0].find("LessonHint"), std::string::npos) << faults[0];
}

// The menu in the real scenes, through taps.
class MenuInScenes : public ::testing::Test {
protected:
    Element& Find(const std::string& name) { return s.Find(name); }
    // Forty frames are enough for the menu to finish sliding either way, so positions can be
    // compared and its items tapped afterwards.
    void TapAndSettle(const std::string& name) {
        s.Tap(name);
        s.Step(40);
    }
    // Returns what a tap at the centre of the named element would meet first, or nullptr when
    // nothing there takes taps.
    Element* Hit(const std::string& name) {
        const Rect r = Find(name).ScreenRect();
        return s.t->HitTest({r.x + r.w / 2, r.y + r.h / 2});
    }
    testing::LessonScene s;
};

TEST_F(MenuInScenes, TheMenuControlIsInTheTitleBarAboveEverythingOfTheLesson) {
    s.OpenAndLoad("Dialog", {{"Hi.", "Ann"}, {"Bye.", "Bob"}});
    const Rect control = Find("SystemMenuBtn").ScreenRect();
    const Rect title = Find("SystemTitle").ScreenRect();
    EXPECT_GE(control.y, title.y);
    EXPECT_LE(control.y + control.h, title.y + title.h);
    EXPECT_EQ(Hit("SystemMenuBtn"), &Find("SystemMenuBtn"));
    s.Tap("OptionCharactorBtn");
    s.Step(30);
    ASSERT_TRUE(Find("OptionMenuB").ActiveInTree());
    EXPECT_EQ(Hit("SystemMenuBtn"), &Find("SystemMenuBtn")) << "the character menu covers the menu control";
    // Closed, the menu takes no tap meant for what lies beneath it.
    s.Tap("OptionMenuBOffBtn");
    s.Step(30);
    int hits = 0;
    for (float y : {150.0f, 250.0f, 380.0f}) {
        const Element* hit = s.t->HitTest({s.t->LayoutWidth() / 2, Engine::LayoutHeight - y});
        // A point that nothing takes cannot be blocked by the menu, so it is passed over; the
        // count after the loop makes sure that at least one point was really tested.
        if (hit == nullptr) continue;
        ++hits;
        EXPECT_EQ(Engine::PathOf(*hit).find("SystemMenuWindow"), std::string::npos) << y;
    }
    EXPECT_GT(hits, 0) << "the rows beneath the closed menu take no tap";
}

TEST_F(MenuInScenes, TheTapThatOpensTheMenuIsNotCountedButTwoMoreTapsClose) {
    s.OpenAndLoad("Story", {"One.", "Two."});
    s.Tap("SystemMenuBtn");
    SystemUI& ui = *Find("SystemUI").GetComponent<SystemUI>();
    ASSERT_TRUE(ui.isSystemMenu);
    // Lets the slide finish before the next tap, so the tap that opened the menu is long lifted
    // and any miscounting of it would show in the checks below.
    s.Step(40);
    s.Tap("LessonSentenceObj#0");
    s.Step(3);
    EXPECT_TRUE(ui.isSystemMenu) << "one tap after the opening one closed the menu";
    s.Tap("LessonSentenceObj#1");
    s.Step(3);
    EXPECT_FALSE(ui.isSystemMenu);
}

TEST_F(MenuInScenes, SwitchToLessonLoadsTheLessonAgainWithItsPracticeChoice) {
    s.OpenAndLoad("Dialog", {{"Hi.", "Ann"}, {"Bye.", "Bob"}});
    // Choosing a practice kind first hides the choice panel, so seeing it again at the end, with
    // no kind set, shows that the lesson really started over.
    s.Tap("SetStoryUIBtn");
    s.Step(5);
    ASSERT_FALSE(Find("OptionMenuA").ActiveInTree());
    TapAndSettle("SystemMenuBtn");
    ASSERT_TRUE(Find("LessonModeBtn").ActiveInTree());
    s.Tap("LessonModeBtn");
    // The rows arrive over the fake HTTP after some frames, so this waits for both of them, but
    // for 30 frames at most.
    for (int i = 0; i < 30 && s.Rows().size() != 2; ++i) s.Step();
    EXPECT_EQ(s.t->SceneName(), "LessonSpeak");
    EXPECT_EQ(s.Rows().size(), 2u);
    EXPECT_TRUE(Find("OptionMenuA").ActiveInTree());
    EXPECT_FALSE(s.Ctrl().CtrlMode.has_value());
    // One request came from the first load and the second from the switch: the lesson is fetched
    // again, not reused.
    EXPECT_EQ(s.http.RequestsTo(s.Base() + "Lesson/42").size(), 2u);
    EXPECT_EQ(SystemLoadingCtrl::LessonID, "42");
}

TEST_F(MenuInScenes, SwitchToEveryDayOpensTheDailySceneAndKeepsTheLesson) {
    s.OpenAndLoad("Story", {"One.", "Two."});
    TapAndSettle("SystemMenuBtn");
    s.Tap("EveryDayModeBtn");
    s.Step(2);
    EXPECT_EQ(s.t->SceneName(), "EveryDaySpeak");
    // The lesson id is kept outside the scenes, so it survives the change; without it the daily
    // scene would hide the control that leads back.
    EXPECT_EQ(SystemLoadingCtrl::LessonID, "42");
    // The daily scene has the same menu, and its lesson control leads back.
    TapAndSettle("SystemMenuBtn");
    ASSERT_TRUE(Find("LessonModeBtn").ActiveInTree());
    s.Tap("LessonModeBtn");
    s.Step(2);
    EXPECT_EQ(s.t->SceneName(), "LessonSpeak");
}

TEST_F(MenuInScenes, TheTourOpensAgainFromTheMenuAndTheQuitPanelAsks) {
    s.OpenAndLoad("Story", {"One.", "Two."});
    ASSERT_FALSE(Find("FirstHelpUIObj").ActiveInTree());
    SystemUI& ui = *Find("SystemUI").GetComponent<SystemUI>();
    TapAndSettle("SystemMenuBtn");
    TapAndSettle("EveryDayHelpBtn");
    EXPECT_TRUE(Find("FirstHelpUIObj").ActiveInTree());
    EXPECT_EQ(Find("FirstHelpCtrl").GetComponent<FirstHelpCtrl>()->StepNum, 0);
    // The item closes the menu: the tour does not lie over a menu still open.
    EXPECT_FALSE(ui.isSystemMenu);
    EXPECT_EQ(Find("SystemMenu").AnchoredPosition(), SystemUI::ClosedPos);
    // The open tour covers the menu control, so it is put away before the menu is tapped again.
    Find("FirstHelpUIObj").Hide();

    TapAndSettle("SystemMenuBtn");
    TapAndSettle("CloseAppBtn");
    EXPECT_FALSE(ui.isSystemMenu);
    ASSERT_TRUE(Find("AppQuit").ActiveInTree());
    TapAndSettle("BackCancelBtn");
    EXPECT_FALSE(Find("AppQuit").ActiveInTree());
    EXPECT_FALSE(s.t->QuitRequested());
    EXPECT_FALSE(ui.isSystemMenu) << "the tap on the question's control opened the menu again";
    // The question was cancelled, so the same route is taken a second time to reach its other
    // answer.
    TapAndSettle("SystemMenuBtn");
    TapAndSettle("CloseAppBtn");
    s.Tap("BackCheckBtn");
    EXPECT_TRUE(s.t->QuitRequested());
}

TEST_F(MenuInScenes, EachPracticeChoiceOpensItsHintWithoutChoosingIt) {
    s.OpenAndLoad("Dialog", {{"Hi.", "Ann"}, {"Bye.", "Bob"}});
    const std::pair<const char*, const char*> choices[] = {
        {"SetSingleUIBtn/OpenHintBtn", "LessonHintSingle"},
        {"SetStoryUIBtn/OpenHintBtn", "LessonHintStroy"},
        {"OptionCharactorBtn/OpenHintBtn", "LessonHintConversation"}};
    for (const auto& [control, panel] : choices) {
        // The three hint controls share one name, so each is looked up by its path under the
        // practice choice it belongs to.
        Element* open = Find("OptionMenuACard").FindPath(control);
        ASSERT_NE(open, nullptr) << control;
        s.Tap(*open);
        EXPECT_TRUE(Find(panel).ActiveInTree()) << panel;
        EXPECT_FALSE(s.Ctrl().CtrlMode.has_value()) << "the hint control chose a practice kind";
        // The close control is searched for inside this panel, because every hint has one of the
        // same name.
        s.Tap(*Find(panel).Find("CloseHintBtn"));
        EXPECT_FALSE(Find(panel).ActiveInTree()) << panel;
    }
    EXPECT_TRUE(Find("OptionMenuA").ActiveInTree());
}

}  // namespace
}  // namespace quillora
