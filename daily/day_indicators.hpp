#pragma once

#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class LoadEveryDaySentence;
class SentenceSlider;

// The day whose sentences are on screen, as a learner reads it: "2026年12月24日 星期四". It
// follows the sentences that arrived, not the selection, so a day that could not be loaded
// never shows under the previous day's sentences.
class DayCaption : public ComponentOf<DayCaption> {
public:
    static constexpr std::string_view ComponentName = "DayCaption";

    Ref<LoadEveryDaySentence> Sentences{this, "Sentences"};

    void Update() override;
    // Empty for anything but eight digits of a real day.
    static std::string CaptionFor(const std::string& date);
};

// Five dots under the pages; the one of the page in view is filled.
class PageDots : public ComponentOf<PageDots> {
public:
    static constexpr std::string_view ComponentName = "PageDots";

    Ref<SentenceSlider> Slider{this, "Slider"};
    Color OnColor{};
    Color OffColor{};

    void Update() override;
};

}  // namespace quillora
