#pragma once

#include <memory>
#include <string>

namespace quillora {

class AudioClip;
class Engine;
class SoundSource;

// The recording procedure every practice panel shares: start capture, stop it, cut the
// capture clip to the spoken length and save it as a WAV file. Each panel keeps its own
// StartRecord / EndRecord / CutAudio and calls this core.
class VoiceRecorder {
public:
    static constexpr int CaptureSeconds = 600;
    static constexpr int CaptureRate = 8000;

    // Between start and stop: the frame clock when capture began; after stop: the elapsed time.
    float timeSinceRecordStarted = 0;
    // Between start and stop: the capture clip; after stop: the spoken clip.
    std::shared_ptr<AudioClip> myAudioClip;

    enum class MicrophoneState { Ready, Missing, NotPermitted };
    // Whether a recording would capture anything: a device and the record permission.
    static MicrophoneState Microphone(Engine& engine);

    // `arbiterSource`: the panel's own source, registered as the current sound so that the
    // sentence audio stops before it plays into the microphone (null: register nothing).
    void StartRecord(Engine& engine, const std::shared_ptr<SoundSource>& arbiterSource);
    // Stops capture, measures, cuts and saves as `fileName`. False when the save failed; the
    // spoken clip is kept, and the next EndRecord tries the save again without a new cut.
    bool EndRecord(Engine& engine, const std::string& fileName);
    // The first half of EndRecord: stops capture, measures and cuts, without saving.
    void Stop(Engine& engine);
    // The second half: saves the spoken clip as `fileName`; false when the file system refused.
    bool Save(Engine& engine, const std::string& fileName);
    void CutAudio(Engine& engine);
    bool Recording() const { return recording_; }
    bool SavePending() const { return savePending_; }
    // The last take was made without a microphone: silence, not worth sending.
    bool SilentTake() const { return silentTake_; }
    // The last take holds no input to score: made without a microphone, or the microphone gave
    // less than the shortest take worth sending (it went away before or early in the take).
    // Such a take is refused like one too short.
    bool NoInput() const;
    // Ends a capture still running (its panel is going away): the microphone never stays on.
    void Abandon(Engine& engine);
    // While recording: the frames of myAudioClip the microphone has written so far.
    int Captured(Engine& engine) const;

private:
    bool recording_ = false;
    bool savePending_ = false;
    bool silentTake_ = false;
    // What the microphone wrote into the capture clip during the last take.
    int heardFrames_ = 0;
};

// A practice panel as its level meter reads it: the recorder of its takes.
class RecordingPanel {
public:
    virtual ~RecordingPanel() = default;
    virtual const VoiceRecorder& Recorder() const = 0;
};

// The plain text form of a float, shortest round trip ("2.5", "1.23456").
std::string FloatText(float value);

}  // namespace quillora
