#pragma once

#include "platform/core/component.hpp"
#include "platform/core/element.hpp"

namespace quillora {

// Shows another element when tapped: the last step of the tour brings out its end control
// this way.
class ShowControl : public ComponentOf<ShowControl> {
public:
    static constexpr std::string_view ComponentName = "ShowControl";

    void ShowElement(Element* target) {
        if (target != nullptr) target->Show();
    }
};

}  // namespace quillora
