#pragma once

#include <memory>

#include "lesson/lesson_records.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/component.hpp"
#include "platform/core/link.hpp"

namespace quillora {

class LessonUI;
class SoundSource;

// One sentence row: shows speaker and sentence, downloads the sentence audio when it starts,
// plays it when tapped, becomes the current sentence and highlights itself while current. A row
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
    // The row's third child, when there is one: shown while the audio has failed.
    OptionalRef<Element> AudioFailedMark{this, "AudioFailedMark"};

    void Start() override;
    void Update() override;
    Task<> LoadAudioMgn();
    void AudioPlay();
    void SetColor(Color btnBG, Color textColor);
    // True from a failed or undecodable download until a tap tries again.
    bool AudioFailed() const { return audioFailed_; }

    // A sentence is read in seconds: a clip longer than this is not a sentence and is refused
    // before it is decoded, and the rows' clips together hold at most ClipBudgetBytes (about
    // 35 minutes of 16 kHz speech); a refused clip leaves its row without sound.
    static constexpr double MaxClipSeconds = 120;
    static constexpr std::size_t ClipBudgetBytes = std::size_t{64} << 20;
    static Mp3Limits ClipLimits();

private:
    void ShowAudioFailed(bool failed);

    bool changeColor = false;
    bool audioFailed_ = false;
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
