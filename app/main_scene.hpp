#pragma once

namespace quillora {

// The two main scenes, the lesson and the sentence of the day: which one a part shared by both
// (the system menu, the guided tour) is built into.
enum class MainScene { Lesson, EveryDay };

}  // namespace quillora
