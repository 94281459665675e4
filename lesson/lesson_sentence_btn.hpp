#pragma once

#include <memory>

#include "lesson/lesson_records.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "playback/clip_download.hpp"

namespace quillora {

class AudioClip;
class LessonUI;
class SoundSource;

// The parts of the row template past its first two children (the speaker's and the sentence's
// labels), so the row component attached to each copy finds them in the copy.
class SentenceRowParts : public ComponentOf<SentenceRowParts> {
public:
    static constexpr std::string_view ComponentName = "SentenceRowParts";

    OptionalRef<Element> Translation{this, "Translation"};          // a label under the sentence
    OptionalRef<Element> AudioFailedMark{this, "AudioFailedMark"};  // shown while the audio failed
};

// One sentence row: shows speaker and sentence (and its translation while the list shows them),
// downloads the sentence audio when it starts, plays it when tapped, becomes the current sentence
// and highlights itself while current, and more softly while the lesson audio reads it. A row
// whose audio could not be had shows a small mark, and a tap on it tries the download again.
class LessonSentenceBtn : public ComponentOf<LessonSentenceBtn> {
public:
    static constexpr std::string_view ComponentName = "LessonSentenceBtn";

    // The row's sentence record, shared with the loader (not copied).
    LessonSentences* MyData = nullptr;
    // The row's first and second children (the speaker's and the sentence's labels), taken when
    // the row starts.
    OptionalRef<Element> MynameObj{this, "MynameObj"};
    OptionalRef<Element> MySentenceObj{this, "MySentenceObj"};
    int MyNum = 0;
    // None until the download has succeeded. It holds the sentence as recorded, or while it
    // plays slowed, the slowed copy.
    std::shared_ptr<SoundSource> source;
    Ref<LessonUI> MyUI{this, "MyUI"};
    // From the row's SentenceRowParts; without one, the row's third child is the failure mark.
    OptionalRef<Element> AudioFailedMark{this, "AudioFailedMark"};
    OptionalRef<Element> MyTranslationObj{this, "MyTranslationObj"};
    // A small speaker beside the sentence while the row's audio sounds, made when the row starts
    // (after the sentence's other marks, which keep their places).
    OptionalRef<Element> PlayingMark{this, "PlayingMark"};

    void Start() override;
    void Update() override;
    Task<> LoadAudioMgn();
    void AudioPlay();
    // The sentence as recorded (what the source holds when it is not a slowed copy); none until
    // the download has succeeded.
    std::shared_ptr<AudioClip> ModelClip();
    // Puts `clip` (the sentence or a copy of it at another speed) on the row's source to play;
    // a copy goes back to the sentence once it has played.
    void PutOnSource(const std::shared_ptr<AudioClip>& clip);
    // The sentence at the learner's chosen speed: as recorded at 1×, else slowed with its pitch
    // kept (made the first time, which may take a few frames). None without audio; a copy that
    // could not be made gives the sentence as recorded.
    Task<std::shared_ptr<AudioClip>> ModelAtSpeed();
    // Starts making the slowed copy for the chosen speed without waiting for it.
    void PrepareModelAtSpeed();
    void SetColor(Color btnBG, Color textColor);
    // True from a failed or undecodable download until a tap tries again.
    bool AudioFailed() const { return audioFailed_; }
    // The sentence's Traditional Chinese under it, when it has one.
    void ShowTranslation(bool shown);
    bool HasTranslation() const { return hasTranslation_; }
    // While the lesson audio reads this sentence.
    void SetFollowed(bool followed) { followed_ = followed; }
    bool Followed() const { return followed_; }

    // A sentence is read in seconds: a clip longer than this is not a sentence and is refused
    // before it is decoded, and the rows' clips together hold at most ClipBudgetBytes (about
    // 35 minutes of 16 kHz speech); a refused clip leaves its row without sound.
    static constexpr double MaxClipSeconds = SentenceClipSeconds;
    static constexpr std::size_t ClipBudgetBytes = SentenceClipBudgetBytes;
    static Mp3Limits ClipLimits();

private:
    void ShowAudioFailed(bool failed);
    // A tap's playing: at once when the copy for the speed is there, else once it is made,
    // unless by then another row is current, another sound took the arbiter or a recording runs.
    Task<> PlayAtSpeed();
    std::string AudioKey() const;

    void Paint(Color background, Color text, bool current);

    bool changeColor = false;
    bool audioFailed_ = false;
    bool hasTranslation_ = false;
    bool followed_ = false;
    bool followedShown_ = false;
    std::shared_ptr<AudioClip> model_;
    // The slowed copy on the source, while it is there (held by the slowed clips, not here).
    std::weak_ptr<AudioClip> copy_;
    TaskId play_ = 0;
};

// The tap handler of the row template: forwards to the row component of the same element,
// which is attached only when the row is built.
class LessonAudioPlay : public ComponentOf<LessonAudioPlay> {
public:
    static constexpr std::string_view ComponentName = "LessonAudioPlay";

    // The builder (a scene reference nothing here reads).
    Ref<LessonUI> MyUI{this, "MyUI"};
    void AudioPlay();
};

}  // namespace quillora
