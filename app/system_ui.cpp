#include "app/system_ui.hpp"

#include "platform/core/element.hpp"

namespace quillora {

void SystemUI::LessonMode(std::string TitleName, std::string /*LessonID*/) { SetTitle(std::move(TitleName)); }

void SystemUI::EverydayMode() { SetTitle("每日一句"); }

void SystemUI::SetTitle(std::string text) {
    if (SystemTitle == nullptr) return;
    if (Label* label = SystemTitle->GetLabel()) label->text = std::move(text);
}

}  // namespace quillora
