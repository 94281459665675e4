/*
 * Converts the mode enums to and from text. PracticeModeFrom compares against PracticeModeText, so
 * each spelling stands in one place.
 */
#include "app/modes.hpp"

namespace quillora {

std::string_view PracticeModeText(PracticeMode mode) {
    switch (mode) {
        case PracticeMode::Single:
            return "Single";
        case PracticeMode::Story:
            return "Story";
        case PracticeMode::Conversation:
            return "Conversation";
    }
    return "Single";
}

std::optional<PracticeMode> PracticeModeFrom(std::string_view text) {
    // A new mode must join this list too, or its own text gives none.
    for (PracticeMode m : {PracticeMode::Single, PracticeMode::Story, PracticeMode::Conversation}) {
        if (text == PracticeModeText(m)) return m;
    }
    return std::nullopt;
}

std::optional<RunMode> RunModeFrom(std::string_view text) {
    // The match is exact: "Beta" gives none.
    if (text == "official") return RunMode::Official;
    if (text == "beta") return RunMode::Beta;
    return std::nullopt;
}

}  // namespace quillora
