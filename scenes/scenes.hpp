#pragma once

namespace quillora {

class Engine;

// Registers TitleLoading, LessonSpeak and EveryDaySpeak with the engine.
void RegisterScenes(Engine& engine);

}  // namespace quillora
