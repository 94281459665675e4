#include "daily/every_day_speak_sound.hpp"

#include "app/system_setting.hpp"
#include "arbiter/sound_play_mgn.hpp"
#include "calendar/dates.hpp"
#include "daily/every_day_sentence_ctrl.hpp"
#include "daily/sentence_slider.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/http/http.hpp"
#include "playback/clip_download.hpp"
#include "playback/model_speed.hpp"
#include "playback/slowed_clips.hpp"

namespace quillora {

std::string EveryDaySpeakSound::AudioAddress(const std::string& base, const SpeakSentence& sentence) {
    const std::string date = sentence.Date.value_or("");
    if (!IsEightDigits(date)) return {};
    return base + date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2) + "_" +
           std::to_string(sentence.No) + ".mp3";
}

void EveryDaySpeakSound::Start() {
    source = Owner().Sound();
    Owner().SetSizeDelta({TheEngine().LayoutWidth() * 0.5f, 112});
}

void EveryDaySpeakSound::Update() {
    const LoadEveryDaySentence& days = *NowSentenceDate;
    const int page = SentencePage->NowPage;
    // A page the day has no sentence for, and a screen whose day is loading or could not be had,
    // has no audio and nothing to practise: nothing of another day is kept for it.
    const SpeakSentence* s = days.LoadState == DayLoadState::Loaded && page >= 0
                                 ? days.Sentence(static_cast<std::size_t>(page))
                                 : nullptr;
    audioUrl = s != nullptr ? AudioAddress(SystemSetting::SentenceLinkUrl.value_or(""), *s) : std::string();
    NowSentenceEn = s != nullptr ? s->TextEn.value_or("") : std::string();
    NowSentenceNo = s != nullptr ? s->No : 0;
    if (audioUrl != lastUrl && source) source->Stop();
    lastUrl = audioUrl;
    if (Image* image = MyIcon->GetImage())
        image->picture = (source && source->IsPlaying()) ? PlayBtn : PauseBtn;
}

void EveryDaySpeakSound::clickAction() {
    TheEngine().Log().WriteShown("daily audio: tapped", "sound");
    if (!audioUrl.empty()) StartTask(LoadAudioMgn());
}

Task<std::shared_ptr<AudioClip>> EveryDaySpeakSound::ModelAtSpeed() {
    const std::string url = audioUrl;
    std::shared_ptr<AudioClip> clip;
    {
        // A sentence's clip like a lesson row's: its limits, a slice a frame.
        // (Named, not temporaries of the co_await: this compiler destroys such temporaries twice.)
        HttpHeaders headers;
        std::string name = "EveryDaySentence";
        Mp3Limits limits = SentenceClipLimits();
        ClipDownload got =
            co_await DownloadMp3(TheEngine(), url, std::move(headers), RequestDeadlines::SentenceAudio,
                                 ReplyCaps::SentenceAudio, std::move(name), std::move(limits));
        if (!got.clip) TheEngine().Log().Write("daily sentence audio failed: " + got.problem);
        clip = std::move(got.clip);
    }
    const double speed = SpeedFactor(ModelSpeedChoice::Current(TheEngine().Files().DataDir()));
    SlowedClips* clips = ModelClips;
    if (!clip || speed >= 1 || clips == nullptr) co_return clip;
    std::shared_ptr<AudioClip> slowed = co_await clips->At(url, clip, speed);
    co_return slowed ? slowed : clip;
}

Task<> EveryDaySpeakSound::LoadAudioMgn() {
    if (source) source->Stop();
    const std::string url = audioUrl;
    std::shared_ptr<AudioClip> clip = co_await ModelAtSpeed();
    if (!clip || !source) co_return;
    // Meanwhile the page may have turned, or a recording begun: the sentence is not played over
    // another page's, nor into the microphone.
    Engine& engine = TheEngine();
    if (audioUrl != url || (engine.HasMic() && engine.Mic().IsRecording())) co_return;
    source->SetClip(std::move(clip));
    SoundPlayMgn::nowSource = source;
    source->Play();
}

}  // namespace quillora
