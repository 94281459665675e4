#pragma once

#include <memory>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class LoadEveryDaySentence;
class SentenceSlider;
class SoundSource;
struct SpeakSentence;

// The sentence audio button: plays the recording of the sentence on the page in view, and
// keeps that sentence's English text for the record panel. A page turn or a new day stops it.
class EveryDaySpeakSound : public ComponentOf<EveryDaySpeakSound> {
public:
    static constexpr std::string_view ComponentName = "EveryDaySpeakSound";

    Ref<SentenceSlider> SentencePage{this, "SentencePage"};
    Ref<LoadEveryDaySentence> NowSentenceDate{this, "NowSentenceDate"};
    std::string NowSentenceEn;
    std::shared_ptr<SoundSource> source;
    std::string PlayBtn;   // the icon while the sentence plays
    std::string PauseBtn;  // and while it does not
    Ref<Element> MyIcon{this, "MyIcon"};

    void Start() override;
    void Update() override;
    void clickAction();
    Task<> LoadAudioMgn();

    // The audio's address under the store's base address: <yyyy>/<mm>/<dd>_<No>.mp3 from the
    // sentence's Date. Empty unless Date is exactly eight digits, so that a reply can never
    // make the button ask for anything else on the store.
    static std::string AudioAddress(const std::string& base, const SpeakSentence& sentence);
    const std::string& AudioUrl() const { return audioUrl; }

private:
    std::string audioUrl;
    std::string lastUrl;
};

}  // namespace quillora
