// Esc on the main scenes: the system menu's control, after the close control of whatever lies
// open over the screen; each press goes through the control a finger would tap.
#include <gtest/gtest.h>

#include <string>

#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "app/system_ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/fake_http.hpp"
#include "scenes/scenes.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

// Runs the real scenes on a test engine with fake HTTP. A test loads a scene, presses keys, and
// compares the name of the control that received the resulting tap, so it checks the route a key
// takes as well as its effect.
class MenuKeys : public ::testing::Test {
protected:
    // The two controllers keep static state that outlives an engine, so it is reset here before a
    // scene is loaded and again in the destructor for whichever test runs next.
    MenuKeys() : t(Services()) {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
        t->AddPollHook([this] { http.Poll(); });
        RegisterScenes(*t);
    }
    ~MenuKeys() override {
        SystemLoadingCtrl::ResetForTests();
        SystemSetting::ResetForTests();
    }
    EngineServices Services() {
        EngineServices s;
        s.http = &http;
        return s;
    }
    // Scenes are loaded by name and given three frames before the search. The ui pointer belongs
    // to the loaded scene, so it must be fetched again after each load.
    void Load(const std::string& scene) {
        t->LoadScene(scene);
        t.Step(3);
        ui = FindUi(t->Root());
        ASSERT_NE(ui, nullptr);
    }
    // Depth-first search, parent before children, that stops at the first SystemUI; nullptr when
    // the subtree has none.
    static SystemUI* FindUi(Element& e) {
        if (auto* c = e.GetComponent<SystemUI>()) return c;
        for (std::size_t i = 0; i < e.ChildCount(); ++i) {
            if (SystemUI* c = FindUi(e.Child(i))) return c;
        }
        return nullptr;
    }
    // Throwing makes a misspelt or missing name fail the test with that name in the message,
    // instead of dereferencing null.
    Element& Find(const std::string& name) {
        Element* e = t->Root().Find(name);
        if (e == nullptr) throw std::runtime_error("no element " + name);
        return *e;
    }
    // The last part of the path of the control the key tapped ("" when none did).
    std::string Press(Key key) {
        // The tap counter is compared before and after, because LastTapReceiver alone could still
        // name the control of an earlier tap.
        const auto taps = t->TapsDispatched();
        t->Keys().Press(key);
        t.Step(40);
        if (t->TapsDispatched() == taps) return "";
        const std::string& path = t->LastTapReceiver();
        // Keeps what follows the last slash: a path ending in /SystemMenuBtn gives SystemMenuBtn.
        // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
        return path.substr(path.rfind('/') + 1);
    }
    void Tap(const std::string& name) {
        const Rect r = Find(name).ScreenRect();
        t->Input().Tap({r.x + r.w / 2, r.y + r.h / 2});
        t.Step(40);
    }

    // The fake HTTP is declared before the engine because Services() hands out its address while t
    // is being constructed; it is also destroyed after the engine that uses it.
    FakeHttp http;
    testing::TestEngine t;
    SystemUI* ui = nullptr;
};

TEST_F(MenuKeys, EscOpensAndClosesTheMenuThroughItsControl) {
    Load("EveryDaySpeak");
    ASSERT_FALSE(ui->isSystemMenu);
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn");
    EXPECT_TRUE(ui->isSystemMenu);
    EXPECT_EQ(ui->SystemMenu->AnchoredPosition(), SystemUI::OpenPos);
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn");
    EXPECT_FALSE(ui->isSystemMenu);
    EXPECT_EQ(ui->SystemMenu->AnchoredPosition(), SystemUI::ClosedPos);

    // A menu the touch rule closed opens again on the very next frame's Esc, and stays open.
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn");
    // A finger resting for two frames and then lifted closes the menu without a tap on its
    // control, so the next Esc has to open it.
    for (int fingers : {1, 1, 0}) {
        t->Input().SetRestingFingers(fingers);
        t.Step();
    }
    ASSERT_FALSE(ui->isSystemMenu);
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn");
    EXPECT_TRUE(ui->isSystemMenu) << "the touches that closed it last time are not counted again";
}

TEST_F(MenuKeys, EscClosesTheCalendarFirstAndAnOpenMenuBeforeIt) {
    Load("EveryDaySpeak");
    Tap("CallCanlendarBtn");
    ASSERT_TRUE(Find("closeUIBtn").ActiveInTree());
    EXPECT_EQ(Press(Key::Escape), "closeUIBtn") << "what is open over the screen closes first";
    EXPECT_FALSE(ui->isSystemMenu);
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn") << "then Esc is the menu's";
    EXPECT_TRUE(ui->isSystemMenu);
    // Closes the menu again, so that the second half starts with both the menu and the calendar
    // closed.
    Press(Key::Escape);

    Tap("CallCanlendarBtn");
    Tap("SystemMenuBtn");
    ASSERT_TRUE(ui->isSystemMenu);
    EXPECT_EQ(Press(Key::Escape), "SystemMenuBtn") << "the menu lies over the calendar";
    EXPECT_FALSE(ui->isSystemMenu);
    // Closing the menu left the calendar open beneath it, so the next Esc goes to the calendar's
    // own close control.
    EXPECT_EQ(Press(Key::Escape), "closeUIBtn");
}

TEST_F(MenuKeys, EscAnswersTheQuitQuestionAndTheHintsWithoutLeaving) {
    Load("LessonSpeak");
    ui->BackWeb();
    t.Step();
    ASSERT_TRUE(ui->AppQuit->Shown());
    EXPECT_EQ(Press(Key::Escape), "BackCancelBtn") << "Esc keeps the learner in the app";
    EXPECT_FALSE(ui->AppQuit->Shown());
    EXPECT_FALSE(t->QuitRequested());

    // The hints are shown directly, one at a time. Each has a close control of the same name, so
    // the check that this very hint is hidden tells which one was tapped.
    for (Element* hint : {ui->LessonHintSingle, ui->LessonHintStroy, ui->LessonHintConversation}) {
        hint->Show();
        t.Step();
        EXPECT_EQ(Press(Key::Escape), "CloseHintBtn");
        EXPECT_FALSE(hint->Shown());
        EXPECT_FALSE(ui->isSystemMenu);
    }
}

TEST_F(MenuKeys, TheTourCoversTheMenuControl) {
    // The marker records that the tour was already seen. It has to go before the scene loads, or
    // the tour would not open by itself.
    t.RemoveTourMarker();
    Load("LessonSpeak");
    ASSERT_TRUE(Find("FirstHelpUIObj").ActiveInTree());
    // Esc is the tour's own (it skips the tour), not the menu's beneath.
    EXPECT_EQ(Press(Key::Escape), "FirstHelpCtrlSkip");
    EXPECT_FALSE(ui->isSystemMenu);
}

}  // namespace
}  // namespace quillora
