#include "app/system_ui.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/speak_ui_mask.hpp"
#include "platform/core/engine.hpp"
#include "scenes/daily_scene_parts.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/system_parts.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void BuildEveryDaySpeak(Engine& engine, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);

    // The controllers, each on its own element; the loader first, so it has collected its
    // pages before the day's reply can arrive.
    DailyScene scene;
    scene.loader =
        &kit::Place(root, "LoadEveryDaySentence", {0, 0}, {0, 0}).AddComponent<LoadEveryDaySentence>();
    scene.ctrl =
        &kit::Place(root, "EveryDaySentenceCtrl", {0, 0}, {0, 0}).AddComponent<EveryDaySentenceCtrl>();
    scene.ctrl->LoadMgn = *scene.loader;
    kit::Place(root, "SoundPlayMgn", {0, 0}, {0, 0}).AddComponent<SoundPlayMgn>();
    scene.masks = &kit::Place(root, "SpeakUIMask", {0, 0}, {0, 0}).AddComponent<SpeakUIMask>();

    BuildDailyPages(engine, root, scene);
    BuildDailyPractice(engine, root, scene);
    BuildDailyCalendar(engine, root, scene);

    // The title bar lies above everything, the calendar included.
    Element& title = kit::TopBand(root, "SystemTitle", 0, 112);
    title.AddImage("", style::BrandDeep);
    kit::Text(title, "每日一句", style::TitleFont, style::White, TextAlign::Center).bold = true;
    auto& systemUi = kit::Place(root, "SystemUI", {0, 0}, {0, 0}).AddComponent<SystemUI>();
    systemUi.SystemTitle = title;
    BuildSystemParts(engine, root, systemUi, MainScene::EveryDay);
    AddSceneBasics(root);
}

}  // namespace quillora
