#pragma once

// Where sound sources are heard. The engine calls Update once a frame, right after its clock
// has advanced. Sources are registered by weak reference: the output never keeps a source
// alive, and one whose element is gone simply drops out.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/audio/sound_source.hpp"

namespace quillora {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Register(std::weak_ptr<SoundSource> source) = 0;
    virtual void Update(float frameSeconds) = 0;
    // Whether a registered source is playing (the desktop keeps its frames going meanwhile).
    virtual bool AnyPlaying() const = 0;

    // A fresh source, registered here; copyFrom is the source of a template being cloned.
    std::shared_ptr<SoundSource> NewSource(const SoundSource* copyFrom = nullptr);
};

// No device: playing sources advance with the engine clock by exactly the frame time and stop
// at their clip's end, so headless runs and tests are deterministic.
class NullAudioOutput final : public AudioOutput {
public:
    void Register(std::weak_ptr<SoundSource> source) override;
    void Update(float frameSeconds) override;
    bool AnyPlaying() const override;
    // Sources still alive.
    std::size_t Registered() const;

private:
    std::vector<std::weak_ptr<SoundSource>> sources_;
};

}  // namespace quillora
