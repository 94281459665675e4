/*
 * Ties each scene name to the function that builds its tree; nothing is built here, only the
 * functions are passed.
 */
#include "scenes/scenes.hpp"

#include "platform/core/engine.hpp"
#include "scenes/scene_builders.hpp"

namespace quillora {

void RegisterScenes(Engine& engine) {
    engine.RegisterScene("TitleLoading", BuildTitleLoading);
    engine.RegisterScene("LessonSpeak", BuildLessonSpeak);
    engine.RegisterScene("EveryDaySpeak", BuildEveryDaySpeak);
}

}  // namespace quillora
