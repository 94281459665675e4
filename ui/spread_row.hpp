#pragma once

#include "platform/core/component.hpp"

namespace quillora {

// Spreads the shown children of its grid over the whole row: one column each, as wide as the
// row allows, so a hidden control leaves no gap.
class SpreadRow : public ComponentOf<SpreadRow> {
public:
    static constexpr std::string_view ComponentName = "SpreadRow";

    // Left and right, in layout units.
    float Margin = 24;

    void Start() override { Spread(); }
    void LateUpdate() override { Spread(); }

private:
    void Spread();
};

}  // namespace quillora
