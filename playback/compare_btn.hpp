#pragma once

// 對照聽: the model and the learner's take back to back, on a result panel. One tap plays the
// model (at the learner's speed), a short pause, then the take; a second tap stops. It holds
// the sound arbiter like any player: another sound, a recording or the panel going away ends
// it, and it never goes on into a recording.

#include <memory>
#include <string>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class AudioClip;
class SoundSource;

// What a result panel gives the comparison: the model of the take's sentence and the take.
class CompareSounds {
public:
    virtual ~CompareSounds() = default;
    // The model as the learner hears it (slowed if they chose so); null when there is none.
    virtual Task<std::shared_ptr<AudioClip>> CompareModel() = 0;
    // The take on the result; null when there is none.
    virtual std::shared_ptr<AudioClip> CompareTake() = 0;
};

class CompareBtn : public ComponentOf<CompareBtn> {
public:
    static constexpr std::string_view ComponentName = "CompareBtn";
    // The silence between the model and the take.
    static constexpr double PauseSeconds = 0.4;

    enum class Phase { Idle, Preparing, Model, Pause, Take };

    Ref<CompareSounds> Sounds{this, "Sounds"};
    // The control's picture: Idle while nothing plays, Playing while the comparison runs.
    std::string IdlePicture;
    std::string PlayingPicture;

    CompareBtn() = default;
    CompareBtn(const CompareBtn& other);

    void Start() override;
    void Update() override;
    // The tap: starts the comparison, or stops it when it runs.
    void Tap();
    void Stop();
    Phase Now() const { return phase_; }
    bool Running() const { return phase_ != Phase::Idle; }
    const std::shared_ptr<SoundSource>& Source() const { return source_; }

private:
    Task<> Run();
    // The comparison may still sound: its source is the arbiter's, no recording runs and the
    // control is on screen.
    bool MayPlay() const;
    // And the result still shows the take it began with.
    bool Holds() const;
    // Back to idle, its sound stopped.
    void End();
    void ShowPicture();

    std::shared_ptr<SoundSource> source_;
    // The take the comparison was started for: another on the result ends it.
    std::shared_ptr<AudioClip> take_;
    Phase phase_ = Phase::Idle;
    TaskId run_ = 0;
};

// Makes `control` (a picture button) 對照聽 for `sounds`, with a sound of its own.
CompareBtn& AddCompareBtn(Element& control, CompareSounds& sounds);

}  // namespace quillora
