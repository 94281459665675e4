#pragma once

#include <memory>
#include <string>

#include "platform/audio/level_meter.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class AudioClip;
class RecordingPanel;

// While a take is recorded, how loud the microphone hears the learner: a bar for the level of
// the last 100 ms with its peak held for a second, red while the input clips (samples at full
// scale), and 聲音太小 (TooQuietNotice) once 1.5 s have passed below the quiet line. It only
// reads the capture; what is recorded and sent is untouched. At rest (no take) the bar is empty.
class RecordLevelMeter : public ComponentOf<RecordLevelMeter> {
public:
    static constexpr std::string_view ComponentName = "RecordLevelMeter";

    Ref<RecordingPanel> Panel{this, "Panel"};
    // The track, the level's fill in it, the held peak's mark, and the notice.
    Ref<Element> Track{this, "Track"};
    Ref<Element> Fill{this, "Fill"};
    Ref<Element> PeakMark{this, "PeakMark"};
    Ref<Element> QuietNotice{this, "QuietNotice"};

    RecordLevelMeter() = default;
    RecordLevelMeter(const RecordLevelMeter& other);

    void Update() override;
    const LevelMeter& Meter() const { return meter_; }

private:
    void Draw();

    LevelMeter meter_;
    // The capture of the take the meter follows.
    std::shared_ptr<AudioClip> capture_;
};

struct RecordLevelMeterLook {
    Vec2 at;  // the track's centre from the parent's centre
    float width = 0;
    std::string prefix;  // before the elements' names ("Story")
};

// The meter under `parent` for the takes of `panel`.
RecordLevelMeter& BuildRecordLevelMeter(Element& parent, RecordingPanel& panel,
                                        const RecordLevelMeterLook& look);

}  // namespace quillora
