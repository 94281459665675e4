#include "app/system_ui.hpp"
#include "platform/core/engine.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/scene_kit.hpp"
#include "scenes/style.hpp"

namespace quillora {

void BuildEveryDaySpeak(Engine&, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);
    Element& title = kit::TopBand(root, "SystemTitle", 0, 112);
    title.AddImage("", style::BrandDeep);
    kit::Text(title, "每日一句", style::TitleFont, style::White, TextAlign::Center).bold = true;
    auto& systemUi = kit::Place(root, "SystemUI", {0, 0}, {0, 0}).AddComponent<SystemUI>();
    systemUi.SystemTitle = &title;

    // The day's pages come with the daily practice; until then the screen says so plainly.
    Element& card = kit::Place(root, "EveryDayPlaceholder", {0.5f, 0.5f}, {640, 360}, {0, 80});
    card.AddImage("", style::Surface).cornerRadius = 28;
    Element& mark = kit::Place(card, "EveryDayMark", {0.5f, 1}, {120, 120}, {0, -40});
    mark.AddImage("app_mark");
    Element& line1 = kit::Place(card, "EveryDayPlaceholderTitle", {0.5f, 0}, {560, 56}, {0, 110});
    kit::Text(line1, "每日一句即將推出", style::BodyFont, style::Ink, TextAlign::Center).bold = true;
    Element& line2 = kit::Place(card, "EveryDayPlaceholderText", {0.5f, 0}, {560, 80}, {0, 30});
    Label& text = kit::Text(line2, "請從課程連結開啟課文，開始練習口說。", style::SmallFont, style::InkSoft,
                            TextAlign::Center);
    text.wrap = true;
    AddSceneBasics(root);
}

}  // namespace quillora
