#include "lesson/lesson_sentence_btn.hpp"

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "arbiter/sound_play_mgn.hpp"
#include "lesson/lesson_ctrl.hpp"
#include "lesson/lesson_root.hpp"
#include "lesson/lesson_slow_reading.hpp"
#include "lesson/lesson_texts.hpp"
#include "lesson/lesson_ui.hpp"
#include "lesson/row_vocabulary_links.hpp"
#include "platform/audio/microphone.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/audio/sound_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/files.hpp"
#include "platform/http/http.hpp"
#include "playback/clip_download.hpp"
#include "playback/model_speed.hpp"
#include "playback/slowed_clips.hpp"
#include "ui/kit.hpp"
#include "ui/style.hpp"

namespace quillora {

void LessonSentenceBtn::Start() {
    changeColor = false;
    MynameObj = Owner().ChildOrNull(0);
    MySentenceObj = Owner().ChildOrNull(1);
    if (const auto* parts = Owner().GetComponent<SentenceRowParts>()) {
        AudioFailedMark = parts->AudioFailedMark.get();
        MyTranslationObj = parts->Translation.get();
    } else {
        AudioFailedMark = Owner().ChildOrNull(2);
    }
    audioFailed_ = false;
    if (MySentenceObj != nullptr && PlayingMark == nullptr) {
        // In the room at the left of the sentence's first line.
        Element& playing = kit::Place(*MySentenceObj, "RowPlayingMark", {0, 1}, {26, 26}, {-27, -9});
        playing.AddImage(style::picture::Listening[2], style::White);
        playing.Hide();
        PlayingMark = &playing;
    }
    if (MyData == nullptr) return;
    if (MynameObj != nullptr) {
        if (!MyData->name || MyData->name->empty()) {
            MynameObj->Hide();
        } else if (Label* l = MynameObj->GetLabel()) {
            l->text = MyUI->ShownSpeakerName(*MyData->name);
        }
    }
    if (MySentenceObj != nullptr) {
        if (Label* l = MySentenceObj->GetLabel()) l->text = MyData->text.value_or("");
        std::vector<VocabularyMatch> matches = MyUI->Vocabulary().Matches(MyData->text.value_or(""));
        if (!matches.empty()) {
            auto& links = Owner().AddComponent<RowVocabularyLinks>();
            links.Sentence = *MySentenceObj;
            links.MyUI = *MyUI;
            links.Matches = std::move(matches);
        }
    }
    if (MyTranslationObj != nullptr) {
        const std::optional<std::string> zh = ChineseOf(MyData->text_i18N);
        hasTranslation_ = zh.has_value();
        if (Label* l = MyTranslationObj->GetLabel()) l->text = zh.value_or("");
        ShowTranslation(MyUI->TranslationsShown());
    }
    StartTask(LoadAudioMgn());
}

void LessonSentenceBtn::ShowTranslation(bool shown) {
    if (MyTranslationObj != nullptr) MyTranslationObj->SetShown(shown && hasTranslation_);
}

Mp3Limits LessonSentenceBtn::ClipLimits() { return SentenceClipLimits(); }

namespace {

// The folder where the rows' clips keep their bytes while the app runs (files without names:
// nothing stays behind). Opened once for the engine's life; without a usable cache folder the
// clips keep their bytes in memory.
class ClipFolder {
public:
    explicit ClipFolder(const std::filesystem::path& cache)
        : fd_(cache.empty() ? -1 : Files::OpenPrivateDirectory(cache / "clips")) {}
    ~ClipFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClipFolder(const ClipFolder&) = delete;
    ClipFolder& operator=(const ClipFolder&) = delete;
    int Descriptor() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Task<> LessonSentenceBtn::LoadAudioMgn() {
    // The sentence audio is public media: no access token goes with it. Checked a slice a frame
    // with the other rows' (those higher up the list first), so the clips of a long lesson never
    // hold up a frame.
    std::shared_ptr<AudioClip> clip;
    {
        // (The headers are made first: GCC 12 cannot pass a braced list to a coroutine.)
        HttpHeaders headers = {{"X-HTTP-Method-Override", "GET"}};
        Mp3Limits limits = ClipLimits();
        Engine& engine = TheEngine();
        limits.spillDirectory = engine
                                    .Keep<ClipFolder>([&engine] {
                                        return std::make_unique<ClipFolder>(engine.Files().CacheDir());
                                    })
                                    .Descriptor();
        ClipDownload got = co_await DownloadMp3(engine, MyData->audio.value_or(""), std::move(headers),
                                                RequestDeadlines::SentenceAudio, ReplyCaps::SentenceAudio,
                                                "sentence" + std::to_string(MyNum), std::move(limits));
        if (!got.clip) {
            // The learner sees the mark; the log says why (a clip too long for a sentence too).
            TheEngine().Log().Write("sentence " + std::to_string(MyNum) + " audio failed: " + got.problem);
            ShowAudioFailed(true);
            co_return;
        }
        clip = std::move(got.clip);
    }
    // The reply and the decoder were released with the download, before the clip goes into the
    // row's own source.
    source = Owner().Sound();
    if (source) source->SetClip(clip);
    TheEngine().UnloadUnusedAssets();
}

void LessonSentenceBtn::Update() {
    // A slowed copy played to its end goes back to the sentence as recorded, so that the copy is
    // held only by the slowed clips, which let it go when others need the room.
    if (source && !source->IsPlaying() && model_ && !copy_.expired() && source->Clip() == copy_.lock())
        source->SetClip(model_);
    if (PlayingMark) {
        const bool playing = source && source->IsPlaying();
        if (PlayingMark->Shown() != playing) PlayingMark->SetShown(playing);
    }
    const bool current = MyUI->MyRoot->MyCtrl->nowSentenceObj == &Owner();
    if (current && !changeColor) {
        Paint(style::RowCurrent, style::RowCurrentText, true);
        changeColor = true;
    } else if (!current && (changeColor || followed_ != followedShown_)) {
        // Not current any more, or the lesson audio came to this sentence or left it.
        if (followed_) {
            Paint(style::RowFollowed, style::RowFollowedText, false);
        } else {
            Paint(style::RowPlain, style::RowPlainText, false);
        }
        changeColor = false;
        followedShown_ = followed_;
    }
}

void LessonSentenceBtn::Paint(Color background, Color text, bool current) {
    SetColor(background, text);
    if (auto* links = Owner().GetComponent<RowVocabularyLinks>()) links->SetCurrent(current);
}

void LessonSentenceBtn::SetColor(Color btnBG, Color textColor) {
    if (Image* bg = Owner().GetImage()) bg->color = btnBG;
    if (MynameObj != nullptr && MynameObj->Shown()) {
        if (Label* l = MynameObj->GetLabel()) l->color = textColor;
    }
    if (MySentenceObj != nullptr) {
        if (Label* l = MySentenceObj->GetLabel()) l->color = textColor;
    }
    // The translation in the same colour, fainter: read after the sentence, not before it.
    if (MyTranslationObj != nullptr) {
        if (Label* l = MyTranslationObj->GetLabel()) {
            l->color = textColor;
            l->color.a = static_cast<std::uint8_t>(textColor.a * style::TranslationAlpha / 255);
        }
    }
}

void LessonSentenceBtn::ShowAudioFailed(bool failed) {
    audioFailed_ = failed;
    if (AudioFailedMark != nullptr) AudioFailedMark->SetShown(failed);
}

void LessonSentenceBtn::AudioPlay() {
    if (!source) {
        // Still downloading: nothing. Failed: one more try, the mark hidden while it runs.
        if (audioFailed_ && MyData != nullptr) {
            ShowAudioFailed(false);
            StartTask(LoadAudioMgn());
        }
        return;
    }
    MyUI->MyRoot->MyCtrl->SetNowSentence(&Owner(), MyNum);
    CancelTask(play_);
    play_ = StartTask(PlayAtSpeed());
}

std::string LessonSentenceBtn::AudioKey() const {
    return MyData != nullptr ? MyData->audio.value_or("") : std::string();
}

std::shared_ptr<AudioClip> LessonSentenceBtn::ModelClip() {
    if (!source) return nullptr;
    std::shared_ptr<AudioClip> now = source->Clip();
    if (now && now != copy_.lock()) model_ = std::move(now);
    return model_;
}

void LessonSentenceBtn::PutOnSource(const std::shared_ptr<AudioClip>& clip) {
    if (!source || !clip) return;
    const std::shared_ptr<AudioClip> model = ModelClip();
    copy_ = clip != model ? clip : std::shared_ptr<AudioClip>();
    // A new clip would stop a playing source: only a change sets it (Play() replays anyway).
    if (source->Clip() != clip) source->SetClip(clip);
}

Task<std::shared_ptr<AudioClip>> LessonSentenceBtn::ModelAtSpeed() {
    const std::shared_ptr<AudioClip> model = ModelClip();
    if (!model) co_return nullptr;
    const ModelSpeed speed = ModelSpeedChoice::Current(TheEngine().Files().DataDir());
    if (speed == ModelSpeed::Normal) co_return model;
    // At 0.75× the lesson's own slow reading of the sentence, where it has one.
    LessonSlowReading* reading = MyUI->SlowReading;
    if (speed == ModelSpeed::ThreeQuarters && reading != nullptr && reading->Offered()) {
        if (std::shared_ptr<AudioClip> span = co_await reading->SpanOf(MyNum)) co_return span;
    }
    SlowedClips* clips = MyUI->ModelClips;
    if (clips == nullptr) co_return model;
    std::shared_ptr<AudioClip> slowed = co_await clips->At(AudioKey(), model, SpeedFactor(speed));
    co_return slowed ? slowed : model;
}

void LessonSentenceBtn::PrepareModelAtSpeed() {
    const ModelSpeed speed = ModelSpeedChoice::Current(TheEngine().Files().DataDir());
    if (speed == ModelSpeed::Normal) return;
    LessonSlowReading* reading = MyUI->SlowReading;
    if (speed == ModelSpeed::ThreeQuarters && reading != nullptr && reading->Offered()) {
        // A row the reading turns out not to have is stretched when it is played.
        reading->Prepare();
        return;
    }
    if (SlowedClips* clips = MyUI->ModelClips) clips->Prepare(AudioKey(), ModelClip(), SpeedFactor(speed));
}

Task<> LessonSentenceBtn::PlayAtSpeed() {
    const std::shared_ptr<SoundSource> before = SoundPlayMgn::nowSource.lock();
    const std::int64_t tapped = TheEngine().Clock().Frame();
    const std::shared_ptr<AudioClip> clip = co_await ModelAtSpeed();
    play_ = 0;
    if (!clip || !source) co_return;
    if (TheEngine().Clock().Frame() != tapped) {
        Engine& engine = TheEngine();
        const bool recording = engine.HasMic() && engine.Mic().IsRecording();
        const auto now = SoundPlayMgn::nowSource.lock();
        if (MyUI->MyRoot->MyCtrl->nowSentenceObj != &Owner() || recording || (now != before && now != source))
            co_return;
    }
    PutOnSource(clip);
    SoundPlayMgn::nowSource = source;
    source->Play();
}

void LessonAudioPlay::AudioPlay() {
    if (auto* row = Owner().GetComponent<LessonSentenceBtn>()) row->AudioPlay();
}

}  // namespace quillora
