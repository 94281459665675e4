#pragma once

#include <memory>

#include "lesson/lesson_records.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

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
    // None until the download has succeeded.
    std::shared_ptr<SoundSource> source;
    Ref<LessonUI> MyUI{this, "MyUI"};
    // From the row's SentenceRowParts; without one, the row's third child is the failure mark.
    OptionalRef<Element> AudioFailedMark{this, "AudioFailedMark"};
    OptionalRef<Element> MyTranslationObj{this, "MyTranslationObj"};

    void Start() override;
    void Update() override;
    Task<> LoadAudioMgn();
    void AudioPlay();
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
    static constexpr double MaxClipSeconds = 120;
    static constexpr std::size_t ClipBudgetBytes = std::size_t{64} << 20;
    static Mp3Limits ClipLimits();

private:
    void ShowAudioFailed(bool failed);

    void Paint(Color background, Color text, bool current);

    bool changeColor = false;
    bool audioFailed_ = false;
    bool hasTranslation_ = false;
    bool followed_ = false;
    bool followedShown_ = false;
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
