#pragma once

#include <memory>

#include "lesson/lesson_records.hpp"
#include "platform/audio/mp3_decoder.hpp"
#include "platform/core/component.hpp"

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
    Element* MynameObj = nullptr;
    Element* MySentenceObj = nullptr;
    int MyNum = 0;
    // None until the download has succeeded.
    std::shared_ptr<SoundSource> source;
    LessonUI* MyUI = nullptr;
    // The row's third child, when there is one: shown while the audio has failed.
    Element* AudioFailedMark = nullptr;

    void Start() override;
    void Update() override;
    Task<> LoadAudioMgn();
    void AudioPlay();
    void SetColor(Color btnBG, Color textColor);
    // True from a failed or undecodable download until a tap tries again.
    bool AudioFailed() const { return audioFailed_; }

    void Remap(const CloneMap& map) override;

    // A sentence is read in seconds: a clip longer than this is not a sentence and is refused
    // before it is decoded, and the rows' clips together hold at most ClipBudgetBytes (about
    // 35 minutes of 16 kHz speech); a refused clip leaves its row without sound.
    static constexpr double MaxClipSeconds = 120;
    static constexpr std::size_t ClipBudgetBytes = std::size_t{64} << 20;
    static Mp3Limits ClipLimits();

    static constexpr Color HighlightBackground{184, 166, 229, 255};
    static constexpr Color HighlightText{255, 255, 255, 255};
    static constexpr Color PlainBackground{184, 166, 229, 0};
    static constexpr Color PlainText{121, 111, 150, 255};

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

    LessonUI* MyUI = nullptr;
    void AudioPlay();
    void Remap(const CloneMap& map) override { MyUI = map(MyUI); }
};

}  // namespace quillora
