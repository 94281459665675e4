#pragma once

#include <memory>
#include <utility>

#include "platform/audio/microphone.hpp"

namespace quillora::testing {

// A WAV-fed microphone that can go away (unplugged, taken by another program): from then on it
// is not available and hears nothing more.
class LosableMicrophone final : public Microphone {
public:
    explicit LosableMicrophone(WavData voice) : inner_(std::move(voice)) {}
    std::shared_ptr<AudioClip> Start(bool loop, int seconds, int rate) override {
        return inner_.Start(loop, seconds, rate);
    }
    void End() override { inner_.End(); }
    bool IsRecording() const override { return inner_.IsRecording(); }
    bool Available() const override { return !lost && inner_.Available(); }
    void Update(double now) override {
        if (!lost) inner_.Update(now);
    }
    int Position() const override { return inner_.Position(); }

    bool lost = false;

private:
    WavFileMicrophone inner_;
};

}  // namespace quillora::testing
