#pragma once

#include "app/main_scene.hpp"

namespace quillora {

class Engine;
class Element;
class SystemUI;

// Everything the title bar's system menu brings into a main scene, joined: the menu with its
// hints and quit question, the hint controls on the lesson's practice choices, the guided tour
// the menu asks for, and the host bridge's probe. One call at the end of each main scene's
// builder, after the title bar `systemUi.SystemTitle` is bound.
void BuildSystemParts(Engine& engine, Element& root, SystemUI& systemUi, MainScene scene);

}  // namespace quillora
