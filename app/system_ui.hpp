#pragma once

#include <string>

#include "platform/core/component.hpp"

namespace quillora {

// The title bar shared by both main scenes (the system menu joins it later).
class SystemUI : public ComponentOf<SystemUI> {
public:
    static constexpr std::string_view ComponentName = "SystemUI";

    // The title bar; its own text label shows the title.
    Element* SystemTitle = nullptr;

    // Shows the lesson's title; the lesson identifier is not read.
    void LessonMode(std::string TitleName, std::string LessonID);
    void EverydayMode();

    void Remap(const CloneMap& map) override { SystemTitle = map(SystemTitle); }

private:
    void SetTitle(std::string text);
};

}  // namespace quillora
