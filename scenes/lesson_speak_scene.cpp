#include "platform/core/engine.hpp"
#include "scenes/scene_builders.hpp"
#include "scenes/scene_kit.hpp"
#include "scenes/style.hpp"

namespace quillora {

void BuildLessonSpeak(Engine&, Element& root) {
    kit::Fill(root, "Background").AddImage("", style::Background);
    AddSceneBasics(root);
}

}  // namespace quillora
