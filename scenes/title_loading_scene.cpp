#include "app/system_loading_ctrl.hpp"
#include "app/system_setting.hpp"
#include "app/url_receiver.hpp"
#include "platform/core/engine.hpp"
#include "scenes/scene_builders.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void AddSceneBasics(Element& root) {
    // Every scene can take a deep link at any moment, and sets up the service addresses.
    kit::Place(root, "UrlReceiver", {0, 0}, {0, 0}).AddComponent<UrlReceiver>();
    kit::Place(root, "SystemSetting", {0, 0}, {0, 0}).AddComponent<SystemSetting>();
}

void BuildTitleLoading(Engine&, Element& root) {
    Element& background = kit::Fill(root, "Background");
    background.AddImage("", style::Brand);

    Element& mark = kit::Place(root, "AppMark", {0.5f, 0.5f}, {240, 240}, {0, 120});
    mark.AddImage("app_mark");
    Element& name = kit::Place(root, "AppName", {0.5f, 0.5f}, {600, 90}, {0, -60});
    kit::Text(name, "Quillora", 64, style::White, TextAlign::Center).bold = true;
    Element& tagline = kit::Place(root, "AppTagline", {0.5f, 0.5f}, {600, 60}, {0, -130});
    kit::Text(tagline, "開口說英語，每天進步一點", style::SmallFont, style::White, TextAlign::Center);

    Element& version = kit::Place(root, "AppVersion", {0.5f, 0}, {400, 50}, {0, 60});
    kit::Text(version, "", style::CaptionFont, Color{255, 255, 255, 200}, TextAlign::Center);

    Element& ctrl = kit::Place(root, "SystemLoadingCtrl", {0, 0}, {0, 0});
    auto& loading = ctrl.AddComponent<SystemLoadingCtrl>();
    loading.AppVersion = version;

    AddSceneBasics(root);
}

}  // namespace quillora
