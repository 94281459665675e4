#include "platform/core/engine.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/scene_kit.hpp"
#include "scenes/style.hpp"

namespace quillora {

void BuildEveryDaySpeak(Engine&, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);
    Element& title = kit::TopBand(root, "SystemTitle", 0, 120);
    title.AddImage("", style::Brand);
    kit::Text(title, "每日一句", style::TitleFont, style::White, TextAlign::Center).bold = true;
    AddSceneBasics(root);
}

}  // namespace quillora
