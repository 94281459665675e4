#pragma once

#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonCtrl;

// The follow-read panel's texts for the kind chosen: follow-reading wording in "Story", and in
// role-play the chosen character's name in the hint and wording for whose line is playing, so
// the panel never speaks of follow-reading there. Each field is an element with a label.
class StoryPanelWording : public ComponentOf<StoryPanelWording> {
public:
    static constexpr std::string_view ComponentName = "StoryPanelWording";

    Ref<LessonCtrl> MyCtrl{this, "MyCtrl"};
    Ref<Element> Hint{this, "Hint"};
    Ref<Element> StartCaption{this, "StartCaption"};
    Ref<Element> ListenCaption{this, "ListenCaption"};
    Ref<Element> CountDownCaption{this, "CountDownCaption"};
    Ref<Element> RecordCaption{this, "RecordCaption"};
    Ref<Element> ResultTitle{this, "ResultTitle"};

    void Update() override;

private:
    // What the texts were last made for, so they are only rebuilt when that changes.
    std::string madeFor_;
};

}  // namespace quillora
