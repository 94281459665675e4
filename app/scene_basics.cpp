/*
 * Gives a scene root two zero-sized children that serve only to carry components, so both start
 * with the scene they are in.
 */
#include "app/scene_basics.hpp"

#include "app/system_setting.hpp"
#include "app/url_receiver.hpp"
#include "platform/core/element.hpp"
#include "ui/kit.hpp"

namespace quillora {

void AddSceneBasics(Element& root) {
    kit::Place(root, "UrlReceiver", {0, 0}, {0, 0}).AddComponent<UrlReceiver>();
    kit::Place(root, "SystemSetting", {0, 0}, {0, 0}).AddComponent<SystemSetting>();
}

}  // namespace quillora
