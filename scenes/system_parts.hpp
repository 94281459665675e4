#pragma once

#include "app/main_scene.hpp"

namespace quillora {

class Engine;
class Element;
class ScreenCovers;
class SystemUI;

// Everything the title bar's system menu brings into a main scene, joined: the menu with its
// hints and quit question, the hint controls on the lesson's practice choices, the guided tour
// the menu asks for, and the host bridge's probe. One call at the end of each main scene's
// builder, after the title bar `systemUi.SystemTitle` is bound. Returns what of it covers the
// screen for a while (the open menu, a hint, the quit question, the tour), for what runs by itself
// under it to ask.
ScreenCovers& BuildSystemParts(Engine& engine, Element& root, SystemUI& systemUi, MainScene scene);

}  // namespace quillora
