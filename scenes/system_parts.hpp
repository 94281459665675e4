#pragma once

#include "app/main_scene.hpp"

namespace quillora {

class Engine;
class Element;
class ProgressUI;
class RecordSender;
class ScreenCovers;
class SystemUI;

// What of the system parts a scene joins to its own: what covers the screen for a while, and the
// progress screen (whose chosen sentence the scene opens).
struct SystemParts {
    ScreenCovers& covers;
    ProgressUI& progress;
};

// Everything the title bar's system menu brings into a main scene, joined: the menu with its
// hints and quit question, the hint controls on the lesson's practice choices, the guided tour
// the menu asks for, the learner's progress screen with the store's notice, and the host bridge's
// probe. One call at the end of each main scene's builder, after the title bar
// `systemUi.SystemTitle` is bound; the progress screen tells in a quiet line of the scene's
// `records` that have waited for more than a day. Returns what of it covers the screen for a
// while (the open menu, a hint, the quit question, the tour, the progress screen), for what runs
// by itself under it to ask, and the progress screen.
SystemParts BuildSystemParts(Engine& engine, Element& root, SystemUI& systemUi, MainScene scene,
                             RecordSender& records);

}  // namespace quillora
