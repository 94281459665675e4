#include "playback/audio_root.hpp"

#include "platform/audio/audio_clip.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/clip_download.hpp"
#include "playback/player_controls.hpp"

namespace quillora {

std::string AudioRoot::AudioAddress(const std::string& moduleAudio) {
    // Appended rather than concatenated with operator+, which GCC 12 flags falsely at -O3.
    std::string address;
    address.reserve(moduleAudio.size() + AddressSuffix.size());
    address.append(moduleAudio).append(AddressSuffix);
    return address;
}

void AudioRoot::SetAudioMgn() { StartTask(LoadAudioMgn()); }

Task<> AudioRoot::LoadAudioMgn() {
    // The address is the module's as it stands when the learner asks.
    if (!HasModuleAudio()) {
        TheEngine().Log().Write("lesson audio", "the module has no audio");
        co_return;
    }
    std::shared_ptr<AudioClip> clip;
    {
        // All of it into memory, a slice a frame so that a long track never holds up a frame.
        // (Named, not temporaries of the co_await: this compiler destroys such temporaries twice.)
        std::string url = AudioAddress(*ModuleAudio);
        HttpHeaders headers;
        std::string name = "lesson audio";
        Mp3Limits limits{MaxClipSeconds, nullptr};
        ClipDownload got = co_await DownloadMp3(TheEngine(), std::move(url), std::move(headers),
                                                RequestDeadlines::LessonMedia, MaxReplyBytes, std::move(name),
                                                std::move(limits));
        clip = std::move(got.clip);
        if (!clip) {
            TheEngine().Log().Write("lesson audio", "not loaded: " + got.problem);
            co_return;
        }
    }
    source = Owner().Sound();
    if (!source) co_return;
    source->SetClip(clip);  // a new clip starts at its beginning
    isAudioLoad = true;
    // Asked for on the open card; one that arrives after the card was closed (or covered by a
    // recording) would sound over whatever the learner does now, so it waits for the card.
    if (Owner().ActiveInTree()) {
        source->Play();
    } else {
        waitsForCard_ = true;
    }
    TheEngine().UnloadUnusedAssets();
}

void AudioRoot::CardOpened() {
    if (!waitsForCard_ || !source) return;
    waitsForCard_ = false;
    source->Play();
}

void AudioRoot::Update() {
    if (!isAudioLoad || !source) return;
    const auto clip = source->Clip();
    // A length of 0 makes the time line draw an empty bar.
    audioDuration = clip ? clip->Length() : 0.0f;
    audioTime = source->Time();
}

void AudioPlay::playAudio() {
    // Before the audio has arrived there is no source to play.
    if (!audioCtrl->source) return;
    TogglePlayPause(*audioCtrl->source);
}

void AudioPlay::Update() {
    if (!audioCtrl->isAudioLoad || !audioCtrl->source) return;
    ShowPlayerPicture(*PlayAudioBtn, audioCtrl->source->IsPlaying() ? PauseBtn : PlayBtn);
}

void AudioSeek::seekTime() {
    if (!audioCtrl->isAudioLoad || !audioCtrl->source) return;
    SeekToTimeLine(*audioCtrl->source, *TimelineCtrl);
}

void AudioSeek::LateUpdate() {
    if (!audioCtrl->isAudioLoad) return;
    DrawTimeLine(*Timeline, *Playbar, *TimelineCtrl, audioCtrl->audioTime, audioCtrl->audioDuration);
}

}  // namespace quillora
