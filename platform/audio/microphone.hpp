#pragma once

// Capture from "the default device". Start hands out the capture clip (mono, lengthSec ×
// frequency samples, silent at first) that the device fills from its beginning as time goes
// on; the engine calls Update once a frame with the clock's seconds since start, right after
// the clock has advanced. Without looping, capture stops at the clip's end.
//
// Back ends here: NoMicrophone (no device: a silent clip) and WavFileMicrophone (a WAV file
// played into the clip as the clock advances: tests, demos, --mic-wav). The SDL device lives
// with the desktop app.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/wav_reader.hpp"

namespace quillora {

class Microphone {
public:
    virtual ~Microphone() = default;

    // Null when the size asked for makes no sense (no seconds, no rate).
    virtual std::shared_ptr<AudioClip> Start(bool loop, int lengthSec, int frequency) = 0;
    virtual void End() = 0;
    virtual bool IsRecording() const = 0;
    virtual bool Available() const = 0;
    virtual void Update(double secondsSinceStart) = 0;
    // Frames written into the capture clip so far (the write position when looping).
    virtual int Position() const = 0;
};

// The clock-following part both back ends share; a back end only says what the device heard
// at a given frame of the capture.
class ClockedMicrophone : public Microphone {
public:
    std::shared_ptr<AudioClip> Start(bool loop, int lengthSec, int frequency) override;
    void End() override;
    bool IsRecording() const override { return recording_; }
    void Update(double secondsSinceStart) override;
    int Position() const override;

protected:
    // Called at Start with the capture rate.
    virtual void Prepare(int frequency) = 0;
    // The captured values for frames [from, from + out.size()) since Start.
    virtual void Heard(std::int64_t from, std::span<float> out) const = 0;

private:
    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    bool recording_ = false;
    double now_ = 0;
    double startedAt_ = 0;
    std::int64_t written_ = 0;  // frames since Start
};

class NoMicrophone final : public ClockedMicrophone {
public:
    bool Available() const override { return false; }

protected:
    void Prepare(int) override {}
    void Heard(std::int64_t, std::span<float> out) const override;
};

class WavFileMicrophone final : public ClockedMicrophone {
public:
    // Reads the file now; an unreadable file leaves the microphone unavailable (it then
    // records silence) with Error() saying why.
    explicit WavFileMicrophone(const std::filesystem::path& path);
    explicit WavFileMicrophone(WavData audio);

    bool Available() const override { return audio_.has_value(); }
    const std::string& Error() const { return error_; }

protected:
    void Prepare(int frequency) override;
    void Heard(std::int64_t from, std::span<float> out) const override;

private:
    std::optional<WavData> audio_;
    std::string error_;
    // The file as one channel at the capture rate, made once per rate.
    int preparedRate_ = 0;
    std::vector<float> prepared_;
};

}  // namespace quillora
