#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// Lets a finger drag `Content` up and down inside this component's element (the visible
// window), within the content's bounds: the content's anchored y stays between 0 (its top at
// the window's top) and its height less the window's height.
class ScrollView : public ComponentOf<ScrollView> {
public:
    static constexpr std::string_view ComponentName = "ScrollView";

    Ref<Element> Content{this, "Content"};

    void Start() override;
    void OnDrag(DragPhase phase, Vec2 delta) override;
};

}  // namespace quillora
