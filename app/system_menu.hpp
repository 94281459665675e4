#pragma once

#include "app/main_scene.hpp"
#include "app/modes.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class Element;
class SystemUI;

// The system menu's part of a main scene, for the scene to connect.
struct SystemMenuPart {
    SystemUI& ui;
    // The menu's "使用導覽" item: the scene connects it to what opens the guided tour.
    Signal<>& TourRequested;
    // The menu's "我的進度" item: the scene connects it to what opens the progress screen.
    Signal<>& ProgressRequested;

    // Puts the control that opens the usage hint of `mode` at the right end of `choice` (a
    // practice choice of the screen): a tap on it shows the hint without choosing.
    void AddHintOpener(Element& choice, PracticeMode mode) const;
};

// Everything of the system menu over a main scene whose title bar `ui.SystemTitle` is bound:
// the menu control in the title bar, the menu that slides out below it, the hint panels of the
// practice kinds (the lesson only) and the question before leaving the app. Built after the
// scene's own parts, so that it lies above them.
SystemMenuPart BuildSystemMenu(Element& root, SystemUI& ui, MainScene scene);
// The notice line of SystemUI::Tell, over everything built before it.
void BuildSystemNotice(Element& root, SystemUI& ui);

}  // namespace quillora
