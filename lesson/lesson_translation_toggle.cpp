/*
 * Holds the learner's choice about translations and passes it on to MyUI. Start restores the saved
 * choice, Toggle flips and saves it, and LessonLoaded decides whether the control is there at all.
 */
#include "lesson/lesson_translation_toggle.hpp"

#include "app/learner_settings.hpp"
#include "lesson/lesson_records.hpp"
#include "lesson/lesson_texts.hpp"
#include "lesson/lesson_ui.hpp"
#include "platform/core/engine.hpp"
#include "ui/style.hpp"

namespace quillora {

void LessonTranslationToggle::Start() {
    // Any value other than "on" counts as off.
    on_ = LearnerSettings::Read(TheEngine().Files().DataDir(), SettingKey) == "on";
    MyUI->SetTranslationsShown(on_);
    Show();
}

void LessonTranslationToggle::LessonLoaded(const LessonDetail& module) {
    // One sentence with a Chinese text is enough. Hiding the button leaves on_ as it was.
    bool any = false;
    if (module.data && module.data->sentences) {
        for (const LessonSentences& s : *module.data->sentences) {
            if (ChineseOf(s.text_i18N)) {
                any = true;
                break;
            }
        }
    }
    Button->SetShown(any);
}

void LessonTranslationToggle::Toggle() {
    on_ = !on_;
    MyUI->SetTranslationsShown(on_);
    Show();
    // The rows and the button have already changed, so a failed write is logged and the new choice
    // still holds on this screen.
    if (!LearnerSettings::Write(TheEngine().Files().DataDir(), SettingKey, on_ ? "on" : "off"))
        TheEngine().Log().Write("the translations choice was not saved");
}

// Expects the disc as the button's first child and the caption as the disc's; a part that is
// absent is passed over.
void LessonTranslationToggle::Show() {
    Element* disc = Button->ChildOrNull(0);
    if (disc == nullptr) return;
    if (Image* fill = disc->GetImage()) fill->color = on_ ? style::ToggleOn : style::ToggleOff;
    if (Element* caption = disc->ChildOrNull(0)) {
        if (Label* label = caption->GetLabel())
            label->color = on_ ? style::ToggleOnText : style::ToggleOffText;
    }
}

}  // namespace quillora
