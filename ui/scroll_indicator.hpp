#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// A thin thumb at a list's right edge (anchored at the window's top) showing which part of
// the content is in view; invisible when the content fits its window.
class ScrollIndicator : public ComponentOf<ScrollIndicator> {
public:
    static constexpr std::string_view ComponentName = "ScrollIndicator";

    Ref<Element> Content{this, "Content"};
    Ref<Element> Window{this, "Window"};
    float Margin = 16;

    void LateUpdate() override;
};

}  // namespace quillora
