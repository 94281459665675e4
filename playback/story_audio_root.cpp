#include "playback/story_audio_root.hpp"

#include <cmath>
#include <cstdio>

#include "arbiter/sound_play_mgn.hpp"
#include "platform/audio/audio_clip.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/audio/wav_reader.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/url_text.hpp"
#include "platform/http/http.hpp"
#include "playback/player_controls.hpp"

namespace quillora {

namespace {

// A recording that cannot be read takes its place in the list as a clip of no length.
std::shared_ptr<AudioClip> ClipOf(const HttpResponse& reply, const std::string& name) {
    // A failed read, bytes that are not a readable wave file and a clip that cannot be made all
    // fall through to the empty clip. The list so keeps one entry per row: with the second of
    // three files missing, the counter still runs to "3/3".
    if (!reply.Failed()) {
        if (const auto wav = ReadWav(reply.body)) {
            if (auto clip = ClipFromWav(*wav, name)) return clip;
        }
    }
    return AudioClip::Create(name, 0, 1, 8000);
}

}  // namespace

void StoryAudioRoot::Start() {
    // Not loaded and on the first recording until a load completes (the fields start so); a
    // load started just before this first frame may already have completed.
    if (!source) source = Owner().Sound();
}

// 125.7 s gives "02:05". Minutes are not folded into hours, so 3725 s gives "62:05"; negative, NaN
// and infinite times give "00:00".
std::string StoryAudioRoot::ElapsedText(float seconds) {
    const float whole = std::isfinite(seconds) && seconds > 0 ? std::trunc(seconds) : 0.0f;
    const auto s = static_cast<long long>(whole);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
    return text;
}

void StoryAudioRoot::Update() {
    if (!isAudioLoad || !source) return;
    const auto clip = source->Clip();
    audioDuration = clip ? clip->Length() : 0.0f;
    audioTime = source->Time();
    ShowLabelText(*AudioSoundTime, ElapsedText(audioTime));
}

Task<> StoryAudioRoot::StartLoad() {
    const int load = ++load_;
    RecordList = {};
    // The names are taken now: a retry may empty the driver's list while the reads run.
    const std::vector<int> rows = RecordUI->recordNum;
    Engine& engine = TheEngine();
    for (const int row : rows) {
        const std::string name = std::to_string(row) + "temp.wav";
        const HttpResponse reply = co_await engine.Http().ReadLocal(
            FileAddress(engine.Files().CacheDir() / name), ReplyCaps::Recording);
        if (load != load_) co_return;
        RecordList.push_back(ClipOf(reply, name));
    }
    // A run that recorded nothing leaves the player as it was.
    if (RecordList.empty()) co_return;
    if (!source) source = Owner().Sound();
    isAudioLoad = true;
    ShowClip(0);
}

void StoryAudioRoot::LoadRcordSound() { StartTask(StartLoad()); }

void StoryAudioRoot::ShowClip(int index) {
    nowSound = index;
    if (source) source->SetClip(RecordList[static_cast<std::size_t>(index)]);
    ShowLabelText(*NumText, std::to_string(nowSound + 1) + "/" + std::to_string(RecordList.size()));
}

void StoryAudioRoot::NextSound() {
    // An empty list, as at the start of a reload, also ends here.
    if (nowSound + 1 >= static_cast<int>(RecordList.size())) return;
    ShowClip(nowSound + 1);
}

void StoryAudioRoot::LastSound() {
    // The upper test matters while a reload is refilling the list: with nowSound at 4 and only 2
    // clips read so far, index 3 does not exist yet.
    if (nowSound - 1 < 0 || nowSound - 1 >= static_cast<int>(RecordList.size())) return;
    ShowClip(nowSound - 1);
}

void StoryAudioPlay::playAudio() {
    if (!audioCtrl->isAudioLoad || !audioCtrl->source) return;
    // Played, the take is the current sound: a comparison (or any other sound) stops for it.
    if (!audioCtrl->source->IsPlaying()) SoundPlayMgn::nowSource = audioCtrl->source;
    TogglePlayPause(*audioCtrl->source);
}

void StoryAudioPlay::Update() {
    if (!audioCtrl->isAudioLoad || !audioCtrl->source) return;
    ShowPlayerPicture(*PlayAudioBtn, audioCtrl->source->IsPlaying() ? PauseBtn : PlayBtn);
}

void StoryAudioTimeLine::seekTime() {
    if (!audioCtrl->isAudioLoad || !audioCtrl->source) return;
    SeekToTimeLine(*audioCtrl->source, *TimelineCtrl);
}

void StoryAudioTimeLine::LateUpdate() {
    if (!audioCtrl->isAudioLoad) return;
    DrawTimeLine(*Timeline, *Playbar, *TimelineCtrl, audioCtrl->audioTime, audioCtrl->audioDuration);
}

}  // namespace quillora
