#pragma once

#include <string_view>
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/link.hpp"
#include "speech/score_feedback.hpp"
#include "speech/voice_records.hpp"
#include "speech/word_card.hpp"

namespace quillora {

// Shows what a scored reading means on a practice panel: the score as a number, the sentence
// with each word its own label coloured by its score, a line on what to do next; and the
// panel's messages (nothing heard, scoring failed, too short, no microphone, not saved), each
// in its own element. The scene lays the elements out; this only fills and shows them.
class ResultFeedback : public ComponentOf<ResultFeedback> {
public:
    static constexpr std::string_view ComponentName = "ResultFeedback";

    // Each part is one a panel may leave out.
    OptionalRef<Element> ScoreNumber{this, "ScoreNumber"};  // a label
    OptionalRef<Element> WordsRoot{this, "WordsRoot"};      // the word labels are made as its children
    OptionalRef<Element> Advice{this, "Advice"};            // a label
    // One per PracticeNotice, in its order.
    RefList<Element> Notices{this, "Notices"};
    OptionalRef<Element> Pending{this, "Pending"};  // "評分中…": a take whose score is still on its way
    // Where a tap on a coloured word opens that word's card (none: the words take no taps).
    OptionalRef<WordCard> Card{this, "Card"};
    float WordFontSize = 30;

    // A reply that parsed: the number, the coloured words and the advice (only the advice
    // without `withWords`, where another view shows the words); silence instead shows the
    // nothing-heard message. `audio` is what the word card plays for this take.
    void ShowScore(const VoiceResult& result, std::string_view sentence, bool withWords = true,
                   TakeAudio audio = {});
    // The card of the word whose label is `label` (a tap on it).
    void OpenWord(Element* label);
    // One message; the score parts are hidden.
    void ShowNotice(PracticeNotice notice);
    void HideNotices();
    // Nothing shown: before a first score and when a new recording starts.
    void Clear();
    // Only the waiting line.
    void ShowPending();

    // The words as last shown, for the panel's own records.
    const std::vector<ScoredWord>& Words() const { return words_; }

private:
    void ShowScoreParts(bool shown);
    void LayoutWords();
    std::vector<ScoredWord> words_;
    std::string sentence_;
    TakeAudio audio_;
    RefList<Element> wordLabels_{this, "wordLabels"};
};

}  // namespace quillora
