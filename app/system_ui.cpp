#include "app/system_ui.hpp"

#include <memory>

#include "app/endpoints.hpp"
#include "app/modes.hpp"
#include "app/system_loading_ctrl.hpp"
#include "platform/core/engine.hpp"
#include "ui/slide.hpp"

namespace quillora {

void SystemUI::LessonMode(std::string TitleName, const std::string& /*LessonID*/) {
    SetTitle(std::move(TitleName));
}

void SystemUI::EverydayMode() { SetTitle("每日一句"); }

void SystemUI::SetTitle(std::string text) {
    if (Label* label = SystemTitle->GetLabel()) label->text = std::move(text);
}

namespace {

// Whether the missing sound output has been told in this run (on whichever screen came first).
struct NoSoundTold {
    bool told = false;
};

}  // namespace

void SystemUI::Start() {
    clickCount = 0;
    isSystemMenu = false;
    if (SystemNotice) SystemNotice->Hide();
    if (!TheEngine().NoSoundOutput().empty()) {
        auto& said = TheEngine().Keep<NoSoundTold>([] { return std::make_unique<NoSoundTold>(); });
        if (!said.told) {
            said.told = true;
            Tell(NoSound);
        }
    }
}

void SystemUI::Tell(std::string text) {
    if (!SystemNotice) return;
    if (Element* words = SystemNotice->Find("Text"); words != nullptr && words->GetLabel() != nullptr) {
        words->GetLabel()->text = std::move(text);
    }
    SystemNotice->Show();
    noticeLeft_ = NoticeSeconds;
}

void SystemUI::Update() {
    if (noticeLeft_ > 0) {
        noticeLeft_ -= TheEngine().Clock().FrameTime();
        if (noticeLeft_ <= 0 && SystemNotice) SystemNotice->Hide();
    }
    if (!isSystemMenu) {
        if (!SystemLoadingCtrl::HasLesson() && LessonModeBtn->Shown()) LessonModeBtn->Hide();
        isTouch = false;
        clickCount = 0;
    } else if (TheEngine().Clock().Frame() == openedFrame_) {
        // The opening tap's own frame.
    } else if (TheEngine().Input().TouchCount() > 0) {
        isTouch = true;
        ++clickCount;
    } else if (isTouch && clickCount >= 2) {
        CtrlMenu();
    }
}

void SystemUI::CtrlMenu() {
    if (isSystemMenu) {
        isSystemMenu = false;
        SlideElement(*SystemMenu, OpenPos, ClosedPos);
    } else {
        isSystemMenu = true;
        // Counted afresh: reopened (by a key) before a frame saw it closed, the touches that
        // closed it last time would close it again at once.
        isTouch = false;
        clickCount = 0;
        openedFrame_ = TheEngine().Clock().Frame();
        SlideElement(*SystemMenu, ClosedPos, OpenPos);
    }
}

void SystemUI::SwitchToEveryDay() { TheEngine().LoadScene("EveryDaySpeak"); }

void SystemUI::SwitchToLesson() { TheEngine().LoadScene("LessonSpeak"); }

void SystemUI::BackWeb() { AppQuit->Show(); }

void SystemUI::BackCancel() { AppQuit->Hide(); }

void SystemUI::BackCheck() { TheEngine().Quit(); }

// By value: a tap binds a handler that takes its text argument as a std::string.
void SystemUI::OpenHint(std::string nowmode) {  // NOLINT(performance-unnecessary-value-param)
    Element* hint = nullptr;
    const std::optional<PracticeMode> mode = PracticeModeFrom(nowmode);
    if (mode == PracticeMode::Story) hint = LessonHintStroy;
    if (mode == PracticeMode::Single) hint = LessonHintSingle;
    if (mode == PracticeMode::Conversation) hint = LessonHintConversation;
    if (hint != nullptr) hint->Show();
}

void SystemUI::CloseHint(Element* Myself) {
    if (Myself != nullptr) Myself->Hide();
}

void SystemUI::LinkToOfficial() {
    // Only the address this build was set up with, handed to the browser launcher as one
    // argument (no shell); anything but an http or https address is refused there.
    const std::string address = Endpoints::Current().webUrl;
    std::string why;
    if (TheEngine().OpenUrl(address, &why)) {
        TheEngine().Log().Write("web page", address);
    } else {
        TheEngine().Log().Write("the web page could not be opened", why);
        Tell(WebPageFailed);
    }
}

void SystemUI::EveryDayHelp() { MyHelpCtrl.Emit(); }

void SystemUI::OpenProgress() { MyProgressCtrl.Emit(); }

}  // namespace quillora
