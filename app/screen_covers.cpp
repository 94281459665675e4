/*
 * Tells whether anything covers the screen: an open menu or a single active panel is enough.
 */
#include "app/screen_covers.hpp"

#include "app/system_ui.hpp"
#include "platform/core/element.hpp"

namespace quillora {

bool ScreenCovers::Covered() const {
    if (Menu->isSystemMenu) return true;
    for (const Element* panel : Panels) {
        if (panel->ActiveInTree()) return true;
    }
    return false;
}

}  // namespace quillora
