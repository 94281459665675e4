#pragma once

// How fast the model audio plays: the sentence rows, the sentence of the day and the model a
// follow-read run plays before each recording. One choice for the whole app (1×, 0.75× or
// 0.5×), the learner's, kept in their settings across restarts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

enum class ModelSpeed : std::uint8_t { Normal, ThreeQuarters, Half };

// 1, 0.75, 0.5.
double SpeedFactor(ModelSpeed speed);
// What the control shows: "1×", "0.75×", "0.5×".
std::string_view SpeedCaption(ModelSpeed speed);
// One step slower / faster, staying at the ends.
ModelSpeed Slower(ModelSpeed speed);
ModelSpeed Faster(ModelSpeed speed);

class ModelSpeedChoice {
public:
    static constexpr std::string_view SettingKey = "model.speed";

    // The speed chosen, as kept in the settings of `dataDir` (read once per data directory).
    static ModelSpeed Current(const std::filesystem::path& dataDir);
    // Chooses `speed` and keeps it; false when the settings could not be written (the choice
    // then holds for this run).
    static bool Choose(const std::filesystem::path& dataDir, ModelSpeed speed);
    static void ResetForTests();

    // The settings' text of a speed ("1", "0.75", "0.5") and back; anything else is none.
    static std::string_view SettingText(ModelSpeed speed);
    static std::optional<ModelSpeed> FromSettingText(std::string_view text);
};

// The speed control (ModelSpeedBtn): a pill in the title bar showing the speed. A tap steps
// 1× → 0.75× → 0.5× → 1×; the key - steps slower and = faster (both bound to the pill). Slowed,
// the pill is filled white, so a slowed model is never a surprise.
class ModelSpeedBtn : public ComponentOf<ModelSpeedBtn> {
public:
    static constexpr std::string_view ComponentName = "ModelSpeedBtn";

    // The pill and its caption.
    Ref<Element> Pill{this, "Pill"};
    Ref<Element> Caption{this, "Caption"};

    void Start() override;
    void Update() override;
    // The tap, or a key bound to it.
    void Tap();
    void Choose(ModelSpeed speed);
    ModelSpeed Speed() const { return shown_; }

private:
    void Show(ModelSpeed speed);
    ModelSpeed shown_ = ModelSpeed::Normal;
};

class ClipBudget;
class SlowedClips;

// What a screen that plays model audio gets: the control, and the slowed copies its players ask
// for (held under `budget`, the screen's clips').
struct ModelSpeedPart {
    ModelSpeedBtn& button;
    SlowedClips& clips;
};
// The control goes in `bar` (the title bar), its right edge `right` units from the bar's.
ModelSpeedPart BuildModelSpeed(Element& root, Element& bar, float right, std::shared_ptr<ClipBudget> budget);

}  // namespace quillora
