#include "scenes/system_parts.hpp"

#include <utility>

#include "app/host_bridge_hooks.hpp"
#include "app/screen_covers.hpp"
#include "app/system_menu.hpp"
#include "app/system_ui.hpp"
#include "guide/first_help_ctrl.hpp"
#include "guide/help_tour.hpp"
#include "platform/core/element.hpp"
#include "progress/progress_ui.hpp"
#include "speech/record_sender.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

SystemParts BuildSystemParts(Engine&, Element& root, SystemUI& systemUi, MainScene scene,
                             RecordSender& records) {
    const SystemMenuPart menu = BuildSystemMenu(root, systemUi, scene);
    if (scene == MainScene::Lesson) {
        // Each practice choice of option menu A has its own hint control at its right end.
        const std::pair<const char*, PracticeMode> choices[] = {
            {"SetSingleUIBtn", PracticeMode::Single},
            {"SetStoryUIBtn", PracticeMode::Story},
            {"OptionCharactorBtn", PracticeMode::Conversation}};
        for (const auto& [name, mode] : choices) {
            if (Element* choice = root.Find(name)) menu.AddHintOpener(*choice, mode);
        }
    }
    const TourPart tour = BuildHelpTour(root, scene);
    // The menu asks for the tour; the tour knows nothing of the menu.
    menu.TourRequested.Connect(tour.ctrl, &FirstHelpCtrl::ActiveHelp);
    const ProgressPart progress = BuildProgressScreen(root);
    menu.ProgressRequested.Connect(progress.ui, &ProgressUI::Open);
    // Between the weak words and the clearing button, seen only while a record has waited for
    // more than a day.
    ShowWaitingRecords(kit::Place(progress.sheet, "ProgressRecordsWaiting", {0.5f, 0}, {680, 32}, {0, 114}),
                       records, style::InkSoft);
    BuildHostBridgeHooks(root);
    BuildSystemNotice(root, systemUi);

    auto& covers = kit::Place(root, "ScreenCovers", {0, 0}, {0, 0}).AddComponent<ScreenCovers>();
    covers.Menu = systemUi;
    covers.Panels.Add(*systemUi.AppQuit);
    for (Element* hint : {systemUi.LessonHintStroy.get(), systemUi.LessonHintSingle.get(),
                          systemUi.LessonHintConversation.get()}) {
        if (hint != nullptr) covers.Panels.Add(*hint);
    }
    covers.Panels.Add(*tour.ctrl.FirstHelpUIObj);
    covers.Panels.Add(progress.sheet);
    return {covers, progress.ui};
}

}  // namespace quillora
