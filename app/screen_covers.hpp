#pragma once

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class SystemUI;

// What may lie over a main scene for a while and hold the learner's attention: the system menu
// while it is open, a usage hint, the question before leaving, the guided tour. Whatever runs by
// itself underneath (a follow-read run, which would record under the cover) asks here.
class ScreenCovers : public ComponentOf<ScreenCovers> {
public:
    static constexpr std::string_view ComponentName = "ScreenCovers";

    Ref<SystemUI> Menu{this, "Menu"};
    // Each covers the screen while it is shown.
    RefList<Element> Panels{this, "Panels"};

    bool Covered() const;
};

}  // namespace quillora
