#pragma once

#include "platform/core/component.hpp"

namespace quillora {

class EveryDaySpeakRecordUI;
class EveryDaySpeakSound;

// The button that opens the record panel: the panel slides up into view and the pages slide
// up to make room; the close button slides both back. Keeps the panel's sentence current.
class EveryDaySpeakRecord : public ComponentOf<EveryDaySpeakRecord> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakRecord";
    static constexpr Vec2 PanelShut{0, -600};
    static constexpr Vec2 PanelOpen{0, -30};
    static constexpr Vec2 PagesRest{0, -530};
    static constexpr Vec2 PagesUp{0, -228};
    static constexpr float SlideSpeed = 10;

    Ref<EveryDaySpeakRecordUI> SpeakRecordUI{this, "SpeakRecordUI"};
    Ref<EveryDaySpeakSound> SpeakSoundBtn{this, "SpeakSoundBtn"};
    Ref<Element> EveryDaySpeakRecordRoot{this, "EveryDaySpeakRecordRoot"};
    Ref<Element> CallCanlendarBtn{this, "CallCanlendarBtn"};
    Ref<Element> SliderHintText{this, "SliderHintText"};
    Ref<Element> EveryDaySentencesRoot{this, "EveryDaySentencesRoot"};
    Ref<Element> EveryDaySpeakRecordClose{this, "EveryDaySpeakRecordClose"};

    void Start() override;
    void Update() override;
    // The control that starts a recording in the panel, which R taps along with the opening.
    OptionalRef<Element> RecordStart{this, "RecordStart"};

    void OpenRecordUI();
    // R on the closed panel: it opens, and the recording starts as if its control were tapped
    // (a finger's tap only opens it).
    void StartByKey();
    void CloseRecordUI();
};

}  // namespace quillora
