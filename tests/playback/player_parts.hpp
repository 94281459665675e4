#pragma once

#include <string>

#include "platform/core/element.hpp"

namespace quillora::testing {

// The elements every player's controls act on: the play/pause button (showing "play"), the
// seek control's scroll bar, and the time line of a given width with its bar inside.
struct PlayerParts {
    Element* button = nullptr;
    Element* control = nullptr;
    Element* line = nullptr;
    Element* bar = nullptr;
};

inline PlayerParts AddPlayerParts(Element& area, const std::string& buttonName, float lineWidth,
                                  float barHeight) {
    PlayerParts parts;
    parts.button = &area.AddChild(buttonName);
    parts.button->AddImage("play");
    parts.control = &area.AddChild("TimelineCtrl");
    parts.control->AddScrollBar();
    parts.line = &area.AddChild("Timeline");
    parts.line->SetSizeDelta({lineWidth, 16});
    parts.line->AddScrollBar();
    parts.bar = &parts.line->AddChild("Playbar");
    parts.bar->SetSizeDelta({0, barHeight});
    return parts;
}

}  // namespace quillora::testing
