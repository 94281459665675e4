#include "playback/audio_root.hpp"

#include "lesson/lesson_root.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/player_controls.hpp"

namespace quillora {

std::string AudioRoot::AudioAddress(const std::string& moduleAudio) {
    // Appended rather than concatenated with operator+, which GCC 12 flags falsely at -O3.
    std::string address;
    address.reserve(moduleAudio.size() + AddressSuffix.size());
    address.append(moduleAudio).append(AddressSuffix);
    return address;
}

void AudioRoot::Remap(const CloneMap& map) { LessonSource = map(LessonSource); }

void AudioRoot::SetAudioMgn() { StartTask(LoadAudioMgn()); }

Task<> AudioRoot::LoadAudioMgn() {
    // The address is the module's as it stands when the learner asks.
    const LessonRoot* lesson = LessonSource;
    const std::optional<std::string>* moduleAudio = nullptr;
    if (lesson != nullptr && lesson->LessonInfo && lesson->LessonInfo->data) {
        moduleAudio = &lesson->LessonInfo->data->audio;
    }
    if (moduleAudio == nullptr || !*moduleAudio || (*moduleAudio)->empty()) {
        TheEngine().Log().Write("lesson audio", "the module has no audio");
        co_return;
    }
    HttpRequestSpec spec;
    spec.method = "GET";
    spec.url = AudioAddress(**moduleAudio);
    spec.deadline = RequestDeadlines::LessonMedia;
    spec.maxResponseBytes = MaxReplyBytes;
    std::shared_ptr<AudioClip> clip;
    {
        HttpAwaiter download(TheEngine().Http().Send(std::move(spec)));
        HttpResponse reply = co_await download;
        if (reply.Failed()) {
            TheEngine().Log().Write("lesson audio", "not loaded: " + reply.error);
            co_return;
        }
        // All of it into memory, a slice a frame so that a long track never holds up a frame.
        Mp3Decoder decoder(std::move(reply.body), "lesson audio", Mp3Limits{MaxClipSeconds, nullptr});
        Completion decoded{[this, &decoder] {
            const FrameClock& clock = TheEngine().Clock();
            return decoder.DecodeSlice(&clock, clock.Frame(), TheEngine().FrameStart());
        }};
        co_await decoded;
        clip = decoder.TakeClip();
        if (!clip) {
            TheEngine().Log().Write(
                "lesson audio",
                "not loaded: " + (decoder.Error().empty() ? "not MPEG audio" : decoder.Error()));
            co_return;
        }
    }
    source = Owner().Sound();
    if (!source) co_return;
    source->SetClip(clip);  // a new clip starts at its beginning
    source->Play();
    isAudioLoad = true;
    TheEngine().UnloadUnusedAssets();
}

void AudioRoot::Update() {
    if (!isAudioLoad || !source) return;
    const auto clip = source->Clip();
    audioDuration = clip ? clip->Length() : 0.0f;
    audioTime = source->Time();
}

void AudioPlay::Remap(const CloneMap& map) {
    audioCtrl = map(audioCtrl);
    PlayAudioBtn = map(PlayAudioBtn);
}

void AudioPlay::playAudio() {
    // Before the audio has arrived there is no source to play.
    if (audioCtrl == nullptr || !audioCtrl->source) return;
    TogglePlayPause(*audioCtrl->source);
}

void AudioPlay::Update() {
    if (audioCtrl == nullptr || !audioCtrl->isAudioLoad || !audioCtrl->source || PlayAudioBtn == nullptr)
        return;
    ShowPlayerPicture(*PlayAudioBtn, audioCtrl->source->IsPlaying() ? PauseBtn : PlayBtn);
}

void AudioSeek::Remap(const CloneMap& map) {
    audioCtrl = map(audioCtrl);
    TimelineCtrl = map(TimelineCtrl);
    Timeline = map(Timeline);
    Playbar = map(Playbar);
}

void AudioSeek::seekTime() {
    if (audioCtrl == nullptr || !audioCtrl->isAudioLoad || !audioCtrl->source || TimelineCtrl == nullptr)
        return;
    SeekToTimeLine(*audioCtrl->source, *TimelineCtrl);
}

void AudioSeek::LateUpdate() {
    if (audioCtrl == nullptr || !audioCtrl->isAudioLoad || Timeline == nullptr || Playbar == nullptr) return;
    DrawTimeLine(*Timeline, *Playbar, audioCtrl->audioTime, audioCtrl->audioDuration);
}

}  // namespace quillora
