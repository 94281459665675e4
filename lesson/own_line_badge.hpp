#pragma once

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

// On a row of the lesson list: in role-play, shows the row's badge while the row is one of the
// learner's own lines (its speaker is the chosen character), so the learner sees ahead which
// lines are theirs. Sits on the row, which is always on screen; the badge may be hidden.
class OwnLineBadge : public ComponentOf<OwnLineBadge> {
public:
    static constexpr std::string_view ComponentName = "OwnLineBadge";

    Ref<Element> Badge{this, "Badge"};

    void Update() override;
};

}  // namespace quillora
