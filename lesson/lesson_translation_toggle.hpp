#pragma once

#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonUI;
struct LessonDetail;

// The 中 toggle (LessonTranslationBtn): shows or hides every row's Traditional Chinese under its
// sentence. The choice is the learner's, kept in their settings across restarts; the toggle is
// there only for a lesson that has a translation to show.
class LessonTranslationToggle : public ComponentOf<LessonTranslationToggle> {
public:
    static constexpr std::string_view ComponentName = "LessonTranslationToggle";
    static constexpr std::string_view SettingKey = "lesson.translations";

    Ref<LessonUI> MyUI{this, "MyUI"};
    // The control: a caption disc (ui::CaptionDiscButton), hidden until the lesson is there.
    Ref<Element> Button{this, "Button"};

    void Start() override;
    // The lesson's module has arrived (the scene connects it).
    void LessonLoaded(const LessonDetail& module);
    // The tap.
    void Toggle();
    bool On() const { return on_; }

private:
    void Show();
    bool on_ = false;
};

}  // namespace quillora
