/*
 * Runs one take from the microphone to a saved file. StartRecord notes the clock and opens a long
 * capture clip, Stop ends the capture and turns the noted time into the elapsed one, CutAudio
 * trims the clip to that length and Save writes it. recording_ guards the steps, so Stop and
 * Abandon do nothing outside a take. Without a usable microphone the same path runs on a silent
 * clip, and NoInput tells callers that such a take has nothing to score.
 */
#include "speech/voice_recorder.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/system_loading_ctrl.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "speech/kestrow.hpp"
#include "speech/score_feedback.hpp"

namespace quillora {

std::string FloatText(float value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the range up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

VoiceRecorder::MicrophoneState VoiceRecorder::Microphone(Engine& engine) {
    // Without a device there is nothing a permission could grant: that is what the learner is
    // told (a machine without a capture device refuses the permission too).
    if (!engine.HasMic() || !engine.Mic().Available()) return MicrophoneState::Missing;
    if (!engine.Permission().Granted("android.permission.RECORD_AUDIO")) return MicrophoneState::NotPermitted;
    return MicrophoneState::Ready;
}

bool VoiceRecorder::NoInput() const {
    return silentTake_ || static_cast<float>(heardFrames_) < ShortestRecordingSeconds * CaptureRate;
}

void VoiceRecorder::StartRecord(Engine& engine, const std::shared_ptr<SoundSource>& arbiterSource) {
    if (arbiterSource) SoundPlayMgn::nowSource = arbiterSource;
    timeSinceRecordStarted = static_cast<float>(engine.Clock().Time());
    silentTake_ = Microphone(engine) != MicrophoneState::Ready;
    heardFrames_ = 0;
    if (!silentTake_) {
        myAudioClip = engine.Mic().Start(false, CaptureSeconds, CaptureRate);
    } else {
        // Without a microphone the recording is silence; the practice flow still goes on.
        engine.Log().Write("microphone unavailable: recording silence");
        myAudioClip = nullptr;
    }
    // Also reached when the device was ready but Start gave no clip, so that CutAudio and Save
    // still have one to work on.
    if (!myAudioClip)
        myAudioClip = AudioClip::Create("Microphone", CaptureSeconds * CaptureRate, 1, CaptureRate);
    recording_ = true;
}

bool VoiceRecorder::EndRecord(Engine& engine, const std::string& fileName) {
    Stop(engine);
    return Save(engine, fileName);
}

void VoiceRecorder::Stop(Engine& engine) {
    // A second call would subtract the start time from an elapsed time; this check prevents that,
    // and lets EndRecord be called again to retry only the save.
    if (!recording_) return;
    if (engine.HasMic()) {
        engine.Mic().End();
        if (!silentTake_) heardFrames_ = engine.Mic().Position();
    }
    recording_ = false;
    timeSinceRecordStarted = static_cast<float>(engine.Clock().Time()) - timeSinceRecordStarted;
    CutAudio(engine);
}

bool VoiceRecorder::Save(Engine& engine, const std::string& fileName) {
    savePending_ = !(myAudioClip && Kestrow::Save(engine, fileName, *myAudioClip));
    return !savePending_;
}

void VoiceRecorder::Abandon(Engine& engine) {
    if (!recording_) return;
    if (engine.HasMic()) engine.Mic().End();
    recording_ = false;
}

int VoiceRecorder::Captured(Engine& engine) const {
    return recording_ && !silentTake_ && engine.HasMic() ? engine.Mic().Position() : 0;
}

void VoiceRecorder::CutAudio(Engine& engine) {
    const std::string seconds = FloatText(timeSinceRecordStarted);
    engine.Log().WriteShown("recording: " + seconds + " s", seconds);
    if (!myAudioClip) return;
    const AudioClip& capture = *myAudioClip;
    // Frames per second taken from the clip itself: 4,800,000 frames over 600 s give 8000, so a
    // take of 2.5 s keeps 20,000 frames.
    const float rate = static_cast<float>(capture.Samples()) / capture.Length();
    const float elapsed = std::max(0.0f, timeSinceRecordStarted);
    // Past the end of the buffer there is nothing captured: the cut keeps what it holds.
    myAudioClip = capture.Cut("RecordedSound", 0, static_cast<long long>(elapsed * rate));
}

}  // namespace quillora
