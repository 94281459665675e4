#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/component.hpp"

namespace quillora {

class AudioClip;
class LoadEveryDaySentence;
class SlowedClips;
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
    // The sentence's number in its day (0 without one).
    std::int32_t NowSentenceNo = 0;
    std::shared_ptr<SoundSource> source;
    std::string PlayBtn;   // the icon while the sentence plays
    std::string PauseBtn;  // and while it does not
    Ref<Element> MyIcon{this, "MyIcon"};
    // The slowed copies of the screen (none: the sentence plays as recorded at any speed).
    OptionalRef<SlowedClips> ModelClips{this, "ModelClips"};

    void Start() override;
    void Update() override;
    void clickAction();
    Task<> LoadAudioMgn();
    // The sentence in view at the learner's speed: downloaded (every time, as the button does),
    // then slowed with its pitch kept below 1× (a copy made once per sentence and speed). None
    // when it cannot be had; a copy that cannot be made gives the sentence as recorded.
    Task<std::shared_ptr<AudioClip>> ModelAtSpeed();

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
