/*
 * Builds the start-up screen from fixed positions under the given root, then ties the version
 * line, the one text left open here, to the controller added last.
 */
#include "app/title_loading_screen.hpp"

#include "app/system_loading_ctrl.hpp"
#include "platform/core/element.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void BuildTitleLoadingScreen(Element& root) {
    Element& background = kit::Fill(root, "Background");
    background.AddImage("", style::Brand);

    Element& mark = kit::Place(root, "AppMark", {0.5f, 0.5f}, {240, 240}, {0, 120});
    mark.AddImage(style::picture::AppMark);
    Element& name = kit::Place(root, "AppName", {0.5f, 0.5f}, {600, 90}, {0, -60});
    kit::Text(name, "Quillora", 64, style::White, TextAlign::Center).bold = true;
    Element& tagline = kit::Place(root, "AppTagline", {0.5f, 0.5f}, {600, 60}, {0, -130});
    kit::Text(tagline, "開口說英語，每天進步一點", style::SmallFont, style::White, TextAlign::Center);

    Element& version = kit::Place(root, "AppVersion", {0.5f, 0}, {400, 50}, {0, 60});
    // Starts empty; the controller below is handed this element and supplies the text.
    kit::Text(version, "", style::CaptionFont, style::VersionInk, TextAlign::Center);

    // Has no size, picture or text: it only carries the component.
    Element& ctrl = kit::Place(root, "SystemLoadingCtrl", {0, 0}, {0, 0});
    ctrl.AddComponent<SystemLoadingCtrl>().AppVersion = version;
}

}  // namespace quillora
