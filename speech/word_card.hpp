#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_records.hpp"

namespace quillora {

class AudioClip;
class Element;
class SoundSource;

// The sentence's model, as the word card fetches it: the audio at hand (a lesson row's clip) or
// where it is (the day's sentence, an MP3 address); neither: there is no model to play.
struct ModelAudio {
    std::shared_ptr<AudioClip> clip;
    std::string url;

    bool Any() const { return clip != nullptr || !url.empty(); }
};

// What the word card plays of a scored take: the learner's recording and the sentence's model.
struct TakeAudio {
    std::shared_ptr<AudioClip> take;
    ModelAudio model;
};

// The card of one word of a result, opened by a tap on a coloured word: the word, its sounds in
// KK symbols each coloured by its score (the bands of the words), the tip for its weakest sound,
// 聽我的 (the learner's own word, cut from the take where the scorer put it) and 聽示範 (the
// model's word: the model audio aligned by the same scorer, once per sentence and model for as
// long as the screen lives; the whole sentence where that alignment or the reply's detail is
// missing). ← and → go to the neighbouring scored words; ✕, Esc and a tap beside the card close
// it. A result without the scorer's detail opens the card with the word and 聽示範 only.
class WordCard : public ComponentOf<WordCard> {
public:
    static constexpr std::string_view ComponentName = "WordCard";

    // The card's layer: the shade (a tap on it closes) and the card over it.
    Ref<Element> Layer{this, "Layer"};
    Ref<Element> WordText{this, "WordText"};
    // The sounds: the labels are made as its children, between brackets.
    Ref<Element> SoundsRoot{this, "SoundsRoot"};
    Ref<Element> WordTipText{this, "WordTipText"};  // a label, on TipGround
    Ref<Element> TipGround{this, "TipGround"};
    Ref<Element> OwnBtn{this, "OwnBtn"};
    Ref<Element> ModelBtn{this, "ModelBtn"};
    Ref<Element> LastWordBtn{this, "LastWordBtn"};
    Ref<Element> NextWordBtn{this, "NextWordBtn"};
    float SoundFontSize = 52;

    // A word's own audio keeps this much of the recording on each side of it, so that its first
    // and last sounds are not clipped where the alignment put the boundary a frame late.
    static constexpr double WordMarginSeconds = 0.05;
    // The model is sent to the scorer as the learner's takes are: 8 kHz mono, 16-bit.
    static constexpr int ScorerRate = 8000;

    void Start() override;

    // Opens the card on word `word` of the sentence: `words` as the result shows them.
    void Open(std::string sentence, std::vector<ScoredWord> words, TakeAudio audio, std::size_t word);
    void Close();
    bool IsOpen() const;
    // The word on the card (an index into the words it was opened with).
    std::size_t WordIndex() const { return at_; }
    void LastWord();
    void NextWord();
    void PlayOwn();
    void PlayModel();

    // What became of the model for the sentence on the card: none asked for yet (or its download
    // failed: the next card asks again), on its way, aligned (each word can play on its own), or
    // at hand but not aligned (the scorer gave no detail, or was not asked: the take had none).
    enum class ModelState { None, Fetching, Aligning, Aligned, Unaligned };
    ModelState Model() const;
    const std::shared_ptr<SoundSource>& Sound() const { return source_; }

    // The sound the card says most about: the lowest score (the first of equals); none for none.
    static const SoundScore* Weakest(const WordSounds& word);

private:
    struct ModelWords {
        ModelState state = ModelState::Fetching;
        std::shared_ptr<AudioClip> clip;
        std::vector<std::optional<WordSounds>> words;
        bool alignAsked = false;
    };

    void ShowWord();
    void LayoutSounds(const WordSounds& sounds);
    const ScoredWord* Current() const;
    std::string ModelKey() const;
    // Fetches the model when only its address is known, then (with `align`) has the scorer align
    // it with the flag the takes are scored with.
    Task<> AlignModel(std::string key, std::string sentence, ModelAudio model, bool align);
    Task<> PlayModelWhenAligned(std::string key);
    void PlayModelNow(const ModelWords& model);
    void Play(std::shared_ptr<AudioClip> clip);
    void StopPlaying();

    std::string sentence_;
    std::vector<ScoredWord> words_;
    TakeAudio audio_;
    std::size_t at_ = 0;
    std::map<std::string, ModelWords> models_;
    std::shared_ptr<SoundSource> source_;
    TaskId play_ = 0;
    RefList<Element> soundLabels_{this, "soundLabels"};
};

// The card over the whole of `root`, hidden; the panels' ResultFeedback open it.
WordCard& BuildWordCard(Element& root);

}  // namespace quillora
