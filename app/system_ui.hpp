#pragma once

#include <cstdint>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

// The title bar and the system menu shared by both main scenes: the menu slides in and out
// (and closes again when the learner touches the screen for a moment), switches between the
// lesson and the sentence of the day, shows the usage hint of each practice kind, asks before
// leaving the app, opens the maker's web page and starts the guided tour again.
class SystemUI : public ComponentOf<SystemUI> {
public:
    static constexpr std::string_view ComponentName = "SystemUI";

    // The title bar; its own text label shows the title.
    Ref<Element> SystemTitle{this, "SystemTitle"};
    // The panel that slides in and out.
    Ref<Element> SystemMenu{this, "SystemMenu"};
    bool isSystemMenu = false;
    // Controls laid out with the scene; nothing here reads them.
    OptionalRef<Element> SystemMenuBtn{this, "SystemMenuBtn"};
    OptionalRef<Element> SystemWebBtn{this, "SystemWebBtn"};
    OptionalRef<Element> SystemModeSwitch{this, "SystemModeSwitch"};
    // The usage hints of follow-reading, single-sentence practice and role-play: only a scene
    // with practice kinds has them.
    OptionalRef<Element> LessonHintStroy{this, "LessonHintStroy"};
    OptionalRef<Element> LessonHintSingle{this, "LessonHintSingle"};
    OptionalRef<Element> LessonHintConversation{this, "LessonHintConversation"};
    // Asks whether to leave the app.
    Ref<Element> AppQuit{this, "AppQuit"};
    // A line over the bottom of the screen that tells the learner what went wrong outside the
    // panels (the web page did not open, no sound can be heard) for a few seconds; its child
    // "Text" holds the words.
    OptionalRef<Element> SystemNotice{this, "SystemNotice"};
    static constexpr float NoticeSeconds = 4;
    static constexpr const char* WebPageFailed = "無法開啟網頁，請稍後再試";
    static constexpr const char* NoSound = "找不到播放裝置，聽不到聲音";
    // Asks for the guided tour from its first step; the scene connects it to the tour.
    Signal<> MyHelpCtrl{this, "MyHelpCtrl", Wiring::Required};
    // Asks for the learner's progress screen; the scene connects it to the screen.
    Signal<> MyProgressCtrl{this, "MyProgressCtrl"};
    // Switches to the lesson; hidden while there is no lesson to switch to.
    Ref<Element> LessonModeBtn{this, "LessonModeBtn"};
    // Menu controls; nothing here reads them.
    OptionalRef<Element> EveryDayModeBtn{this, "EveryDayModeBtn"};
    OptionalRef<Element> EveryDayHelpBtn{this, "EveryDayHelpBtn"};
    OptionalRef<Element> CloseAppBtn{this, "CloseAppBtn"};
    OptionalRef<Element> MyProgressBtn{this, "MyProgressBtn"};
    // A touch has been seen since the menu opened, and on how many frames.
    bool isTouch = false;
    int clickCount = 0;

    // Menu positions of SystemMenu: open, and closed 300 units further up.
    static constexpr Vec2 OpenPos{0, 0};
    static constexpr Vec2 ClosedPos{0, 300};

    // The title: the lesson's name (the identifier is not read) or the daily title.
    void LessonMode(std::string TitleName, const std::string& LessonID);
    void EverydayMode();

    void Start() override;
    void Update() override;
    void CtrlMenu();
    void SwitchToEveryDay();
    void SwitchToLesson();
    void BackWeb();
    void BackCancel();
    void BackCheck();
    void OpenHint(std::string nowmode);
    void CloseHint(Element* Myself);
    void LinkToOfficial();
    void EveryDayHelp();
    void OpenProgress();
    // Shows `text` on the notice line for NoticeSeconds.
    void Tell(std::string text);

private:
    void SetTitle(std::string text);
    // The frame the menu opened in: the touch of the tap that opened it came while it was
    // closed, so that frame is not counted (taps are handled before the frame's updates).
    std::int64_t openedFrame_ = -1;
    float noticeLeft_ = 0;
};

}  // namespace quillora
