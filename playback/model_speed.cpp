/*
 * Holds the one model speed the whole app uses and runs the title bar control that shows and
 * changes it. A table ties a speed to its factor, caption and setting text, and a function-local
 * static remembers the current choice with the data directory it belongs to. A tap or key steps
 * from that remembered choice, stores it, writes the setting and redraws the pill. The control
 * also compares the choice with what it shows on update, so a change made elsewhere reaches it
 * too.
 */
#include "playback/model_speed.hpp"

#include <string>

#include "app/learner_settings.hpp"
#include "platform/core/engine.hpp"
#include "playback/slowed_clips.hpp"
#include "ui/controls.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

namespace {

// An empty readFrom means nothing has been read or chosen yet. The speed is valid just for the
// directory beside it.
struct Remembered {
    std::optional<std::filesystem::path> readFrom;
    ModelSpeed speed = ModelSpeed::Normal;
};

Remembered& Choice() {
    static Remembered choice;
    return choice;
}

// Each speed's factor, what the control shows and what the settings keep.
struct SpeedFacts {
    ModelSpeed speed;
    double factor;
    std::string_view caption;
    std::string_view setting;
};
constexpr SpeedFacts Speeds[] = {{ModelSpeed::Normal, 1.0, "1×", "1"},
                                 {ModelSpeed::ThreeQuarters, 0.75, "0.75×", "0.75"},
                                 {ModelSpeed::Half, 0.5, "0.5×", "0.5"}};

// A value outside the table falls back to the first row, so Normal has to stay first for such a
// value to play at factor 1.
const SpeedFacts& FactsOf(ModelSpeed speed) {
    for (const SpeedFacts& f : Speeds) {
        if (f.speed == speed) return f;
    }
    return Speeds[0];
}

}  // namespace

double SpeedFactor(ModelSpeed speed) { return FactsOf(speed).factor; }

std::string_view SpeedCaption(ModelSpeed speed) { return FactsOf(speed).caption; }

ModelSpeed Slower(ModelSpeed speed) {
    return speed == ModelSpeed::Normal ? ModelSpeed::ThreeQuarters : ModelSpeed::Half;
}

ModelSpeed Faster(ModelSpeed speed) {
    return speed == ModelSpeed::Half ? ModelSpeed::ThreeQuarters : ModelSpeed::Normal;
}

std::string_view ModelSpeedChoice::SettingText(ModelSpeed speed) { return FactsOf(speed).setting; }

// The match is on the exact text: "0.75" gives ThreeQuarters, while "0.750" or an empty text gives
// none.
std::optional<ModelSpeed> ModelSpeedChoice::FromSettingText(std::string_view text) {
    for (const SpeedFacts& f : Speeds) {
        if (f.setting == text) return f.speed;
    }
    return std::nullopt;
}

ModelSpeed ModelSpeedChoice::Current(const std::filesystem::path& dataDir) {
    Remembered& choice = Choice();
    // An empty optional differs from any path, so the first call reads the settings. Later calls
    // with the same directory skip the read, which keeps this cheap enough for Update.
    if (choice.readFrom != dataDir) {
        // Noted whatever the read gives, so a missing setting is not looked up again on the next
        // call.
        choice.readFrom = dataDir;
        // A value the app did not write is no choice: the model plays as recorded.
        const auto text = LearnerSettings::Read(dataDir, SettingKey);
        choice.speed = text ? FromSettingText(*text).value_or(ModelSpeed::Normal) : ModelSpeed::Normal;
    }
    return choice.speed;
}

bool ModelSpeedChoice::Choose(const std::filesystem::path& dataDir, ModelSpeed speed) {
    Remembered& choice = Choice();
    // Memory changes before the write, so the new speed holds even if the write fails, and Current
    // does not read the old one back.
    choice.readFrom = dataDir;
    choice.speed = speed;
    return LearnerSettings::Write(dataDir, SettingKey, SettingText(speed));
}

// Clears the directory as well as the speed, so the next Current reads the settings again.
void ModelSpeedChoice::ResetForTests() { Choice() = {}; }

void ModelSpeedBtn::Start() { Show(ModelSpeedChoice::Current(TheEngine().Files().DataDir())); }

void ModelSpeedBtn::Update() {
    const ModelSpeed now = ModelSpeedChoice::Current(TheEngine().Files().DataDir());
    if (now != shown_) Show(now);
}

void ModelSpeedBtn::Tap() {
    // Steps from the shared choice rather than shown_, which may lag behind it until the next
    // Update.
    const ModelSpeed now = ModelSpeedChoice::Current(TheEngine().Files().DataDir());
    // (The class has a Key of its own: its type key.)
    const std::optional<quillora::Key> key = TheEngine().KeyBeingPressed();
    // The keys stop at the ends, since Slower(Half) is Half, while a finger on Half wraps round to
    // Normal.
    if (key == quillora::Key::Minus) return Choose(Slower(now));
    if (key == quillora::Key::Equals) return Choose(Faster(now));
    // A finger goes round the three.
    Choose(now == ModelSpeed::Half ? ModelSpeed::Normal : Slower(now));
}

void ModelSpeedBtn::Choose(ModelSpeed speed) {
    Engine& engine = TheEngine();
    engine.Log().Write("model speed", SpeedCaption(speed));
    if (!ModelSpeedChoice::Choose(engine.Files().DataDir(), speed))
        engine.Log().Write("model speed", "kept for this run only: the settings could not be written");
    Show(speed);
}

void ModelSpeedBtn::Show(ModelSpeed speed) {
    shown_ = speed;
    const bool slowed = speed != ModelSpeed::Normal;
    if (Image* fill = Pill->GetImage()) fill->color = slowed ? style::ToggleOn : style::ToggleOff;
    if (Label* label = Caption->GetLabel()) {
        label->text = std::string(SpeedCaption(speed));
        label->color = slowed ? style::ToggleOnText : style::ToggleOffText;
    }
}

namespace {

ModelSpeedBtn& BuildButton(Element& bar, float right) {
    // As tall as the bar, so a finger anywhere over the pill takes it.
    Element& button = kit::Place(bar, "ModelSpeedBtn", {1, 0.5f}, {128, style::TitleBarHeight}, {-right, 0});
    // With the pivot on the right edge, the offset of -right moves that edge, whatever the
    // button's width.
    button.SetPivot({1, 0.5f});
    button.SetRaycastTarget(true);
    Element& pill = kit::Place(button, "ModelSpeedPill", {0.5f, 0.5f}, {112, 60});
    // Half the pill's height of 60, so its ends are full half circles.
    pill.AddImage("", style::ToggleOff).cornerRadius = 30;
    Element& caption = kit::Fill(pill, "ModelSpeedCaption");
    kit::Text(caption, "1×", style::CaptionFont + 2, style::ToggleOffText, TextAlign::Center).bold = true;
    auto& control = button.AddComponent<ModelSpeedBtn>();
    control.Pill = pill;
    control.Caption = caption;
    button.OnTap(control, &ModelSpeedBtn::Tap, "ModelSpeed");
    // Both keys arrive at Tap, which asks the engine which key is pressed to tell them from a
    // finger.
    button.BindKey(Key::Minus);
    button.BindKey(Key::Equals);
    return control;
}

}  // namespace

ModelSpeedPart BuildModelSpeed(Element& root, Element& bar, float right, std::shared_ptr<ClipBudget> budget) {
    ModelSpeedBtn& button = BuildButton(bar, right);
    auto& clips = kit::Place(root, "SlowedClips", {0, 0}, {0, 0}).AddComponent<SlowedClips>();
    clips.Budget = std::move(budget);
    return {button, clips};
}

}  // namespace quillora
